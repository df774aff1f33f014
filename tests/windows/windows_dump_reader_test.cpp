// The dump reader against real Win32 file sharing (run under Wine): the console holds and rewrites
// the dumps at any moment, so our read must share everything and keep nothing open.
#include <gtest/gtest.h>
#include <windows.h>

#include "live/csv_reader.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

const std::string DUMP = "4101,2,9,8\r\n4501,1,7\r\n";

// A handle of another program on the file, closed with the object.
class Holder {
public:
    Holder(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING)
        : handle_(CreateFileW(path.wstring().c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {}
    ~Holder() {
        if (ok()) CloseHandle(handle_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

struct SharingCase {
    const char* name;
    DWORD access;
    DWORD share;
};

TEST(DumpReaderSharing, ReadsAFileThatTheConsoleHoldsOpenWithSharing) {
    const SharingCase cases[] = {
        {"writer sharing read and write", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"writer sharing read only", GENERIC_WRITE, FILE_SHARE_READ},
        {"writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"writer that may delete", GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::write_file(dir / "vyst_a.csv", DUMP);
        Holder holder(dir / "vyst_a.csv", c.access, c.share);
        ASSERT_TRUE(holder.ok());
        const CsvText read = read_text_file(dir / "vyst_a.csv");
        EXPECT_EQ(read.text, DUMP);
        EXPECT_GT(read.mtime, 0);
    }
}

TEST(DumpReaderSharing, AHolderThatSharesNothingGivesLockedAndTheOtherDumpIsUsed) {
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", DUMP);
    test::write_file(dir / "vyst_b.csv", "4101,1,5\r\n");
    Holder holder(dir / "vyst_a.csv", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(holder.ok());
    try {
        read_text_file(dir / "vyst_a.csv");
        FAIL() << "read a file held without sharing";
    } catch (const CsvReadError& failure) {
        EXPECT_EQ(failure.reason, "locked");
        EXPECT_NE(failure.message().find("vyst_a.csv"), std::string::npos) << failure.message();
    }

    const CsvPollResult poll = poll_csv_directory(dir.path().string());
    EXPECT_EQ(poll.source, "vyst_b.csv");
    EXPECT_TRUE(poll.fallback_used);
    ASSERT_EQ(poll.errors.size(), 1u);
    EXPECT_EQ(poll.errors[0].reason, "locked");
}

TEST(DumpReaderSharing, BothDumpsHeldWithoutSharingGiveTheLockedMessage) {
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", DUMP);
    test::write_file(dir / "vyst_b.csv", DUMP);
    Holder a(dir / "vyst_a.csv", GENERIC_WRITE, 0);
    Holder b(dir / "vyst_b.csv", GENERIC_WRITE, 0);
    ASSERT_TRUE(a.ok() && b.ok());
    try {
        poll_csv_directory(dir.path().string());
        FAIL() << "polled two files held without sharing";
    } catch (const CsvReadError& failure) {
        EXPECT_EQ(failure.reason, "locked");
        EXPECT_EQ(failure.message(), "CSV soubory jsou zamčené nebo nečitelné");
    }
}

TEST(DumpReaderSharing, NothingStaysOpenAfterARead) {
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", DUMP);
    // Windows-1250 bytes make the reader open the file a second time.
    test::write_file(dir / "vyst_b.csv", "4101,1,5,\x8a\r\n");
    (void)read_text_file(dir / "vyst_a.csv");
    (void)read_text_file(dir / "vyst_b.csv");
    (void)poll_csv_directory(dir.path().string());
    for (const char* name : {"vyst_a.csv", "vyst_b.csv"}) {
        SCOPED_TRACE(name);
        // The console asks for the file to itself: no handle of ours may be left to refuse it.
        Holder writer(dir / name, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
        EXPECT_TRUE(writer.ok()) << GetLastError();
        Holder deleter(dir / name, DELETE, 0);
        EXPECT_FALSE(deleter.ok());  // the writer above still has it: the check itself can fail
    }
}

}  // namespace
}  // namespace zbl
