// The console's folder on Windows (run under Wine): a profile path with Czech letters and blanks, a
// folder deeper than MAX_PATH, and a dump the console holds open without sharing for a whole tick.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/utf8_path.hpp"
#include "live/console_files.hpp"
#include "live/csv_reader.hpp"
#include "live/text_encoding.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

const std::string DUMP_A = "4101,2,9,8\r\n4501,1,7\r\n";
const std::string DUMP_B = "4101,1,9\r\n";

// A handle of the console on the file, sharing nothing, closed with the object.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const std::filesystem::path& path)
        : handle_(CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ExclusiveHolder() { release(); }
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (ok()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

std::filesystem::path deep_folder(const std::filesystem::path& base) {
    std::filesystem::path folder = base;
    while (folder.wstring().size() <= 300) folder /= path_from_utf8("Konzole kuželny 0123456789");
    return folder;
}

TEST(ConsoleFolder, PlayersFileAndDumpsWorkInACzechProfileAndBeyondMaxPath) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::filesystem::path folder;
    } cases[] = {
        {"profile with Czech letters and blanks", dir.path() / path_from_utf8("Users/Jiří Šťastný/Dokumenty/Kolvar")},
        {"deeper than 260 characters", deep_folder(dir.path())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::filesystem::create_directories(c.folder));
        const std::string folder = path_to_utf8(c.folder);
        const DtbWriteResult written = write_hraci_dtb(path_to_utf8(c.folder / HRACI_DTB_FILENAME), "TJ Alfa B",
                                                       "Klub Beta", {{101, "Jiří Šťastný"}}, {{201, "Petr Malý"}});
        EXPECT_EQ(written.encoding, "cp1250");
        const std::string bytes = test::read_file(c.folder / HRACI_DTB_FILENAME);
        EXPECT_NE(bytes.find("101 - Ji\xF8\xED \x8A\x9D"
                             "astn\xFD"),
                  std::string::npos)
            << "Windows-1250 bytes";
        EXPECT_NE(decode_windows1250(bytes).find("Jiří Šťastný"), std::string::npos);

        test::write_file(c.folder / "vyst_a.csv", DUMP_A);
        const CsvPollResult poll = poll_csv_directory(folder);
        EXPECT_EQ(poll.source, "vyst_a.csv");
        ASSERT_EQ(poll.rows.size(), 2u);
        EXPECT_EQ(poll.rows[1].reg, "4501");
    }
}

TEST(ConsoleFolder, ADumpHeldWithoutSharingForATickIsLockedThenReadWhole) {
    test::TempDir dir;
    test::write_file(dir / "vyst_b.csv", DUMP_B);
    test::write_file(dir / "vyst_a.csv", DUMP_A);
    ExclusiveHolder console(dir / "vyst_a.csv");
    ASSERT_TRUE(console.ok());
    // The tick while the console holds A: A is locked after its retries, B stands in.
    const CsvPollResult held = poll_csv_directory(path_to_utf8(dir.path()));
    ASSERT_EQ(held.errors.size(), 1u);
    EXPECT_EQ(held.errors[0].reason, CsvReadReason::locked);
    EXPECT_TRUE(held.fallback_used);
    EXPECT_EQ(held.source, "vyst_b.csv");
    // A itself is untouched and the next tick reads all of it.
    console.release();
    const CsvPollResult next = poll_csv_directory(path_to_utf8(dir.path()));
    EXPECT_TRUE(next.errors.empty());
    EXPECT_EQ(next.source, "vyst_a.csv");
    ASSERT_EQ(next.rows.size(), 2u);
    EXPECT_EQ(test::read_file(dir / "vyst_a.csv"), DUMP_A);
    // Only A, held: the whole poll fails as locked, and nothing is taken from a half-read file.
    std::filesystem::remove(dir / "vyst_b.csv");
    ExclusiveHolder again(dir / "vyst_a.csv");
    ASSERT_TRUE(again.ok());
    try {
        poll_csv_directory(path_to_utf8(dir.path()));
        ADD_FAILURE() << "a held dump was read";
    } catch (const CsvReadError& e) {
        EXPECT_EQ(e.reason, CsvReadReason::locked) << e.what();
    }
}

}  // namespace
}  // namespace zbl
