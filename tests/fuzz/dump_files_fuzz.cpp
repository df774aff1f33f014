// Arbitrary bytes as the scoring console's two dump files on disk, through the public reader:
// the files are read, decoded and the newer usable one chosen. Only CsvReadError may come out.
// Input: one flag byte (bit 0: no vyst_a.csv, bit 1: no vyst_b.csv, bit 2: B is the newer,
// bit 3: prefer the newer), two bytes giving the length of A's content, then A's bytes, then B's.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "live/csv_reader.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        auto dir = std::filesystem::temp_directory_path() / ("zbl-dump-fuzz-" + zbl::hex_lower(zbl::random_bytes(6)));
        check(std::filesystem::create_directory(dir));
        return dir;
    }();
    return dir;
}

void place(const std::filesystem::path& path, bool present, std::string_view bytes,
           std::filesystem::file_time_type when) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (!present) return;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        check(static_cast<bool>(out));
    }
    std::filesystem::last_write_time(path, when);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const size_t a_length = std::min<size_t>(static_cast<size_t>(data[1]) << 8 | data[2], size - 3);
    const std::string_view a(reinterpret_cast<const char*>(data) + 3, a_length);
    const std::string_view b(reinterpret_cast<const char*>(data) + 3 + a_length, size - 3 - a_length);

    const auto older = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto newer = older + std::chrono::seconds(30);
    const bool b_newer = flags & 4;
    place(folder() / "vyst_a.csv", !(flags & 1), a, b_newer ? older : newer);
    place(folder() / "vyst_b.csv", !(flags & 2), b, b_newer ? newer : older);

    try {
        const zbl::CsvPollResult result = zbl::poll_csv_directory(zbl::path_to_utf8(folder()), flags & 8);
        check(!result.rows.empty());
        check(result.source == "vyst_a.csv" || result.source == "vyst_b.csv");
        check(result.errors.size() <= 1);
        check(result.fallback_used == !result.errors.empty());
        for (const auto& row : result.rows) {
            check(zbl::is_valid_utf8(row.reg));
            for (std::size_t i = 0; i < row.throws.size(); ++i) {
                const std::optional<int> value = row.throws[i];
                check(!value || (*value >= 0 && *value <= 9));
            }
        }
        // With both files usable and the newer preferred, the newer one is chosen.
        if (result.errors.empty() && (flags & 8)) check(result.source == (b_newer ? "vyst_b.csv" : "vyst_a.csv"));
    } catch (const zbl::CsvReadError& failure) {
        check(!zbl::to_string(failure.reason).empty());
    }
    return 0;
}
