// Arbitrary bytes as the scoring console's two dump files on disk, through the public reader:
// the files are read, decoded and the newer usable one chosen. Only CsvReadError may come out, and
// the rows are the ones a plain reading of the chosen file's text by the format's rules gives, so
// a cell counted that the text does not hold (or one lost) is found.
// Input: one flag byte (bit 0: no vyst_a.csv, bit 1: no vyst_b.csv, bit 2: B is the newer,
// bit 3: prefer the newer), two bytes giving the length of A's content, then A's bytes, then B's.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "live/csv_reader.hpp"
#include "live/text_encoding.hpp"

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

// The format's rules one by one, as slowly and plainly as they read: the oracle of the reader.
struct PlainRow {
    std::string reg;
    std::optional<long long> throw_count;  // none: more digits than the plain reading takes
    std::vector<std::optional<int>> throws;
};

// A decimal integer with an optional sign; `too_big` when it has more significant digits than the
// plain reading takes (its value then is none).
std::optional<long long> plain_integer(const std::string& cell, bool* too_big = nullptr) {
    const size_t sign = !cell.empty() && (cell[0] == '+' || cell[0] == '-') ? 1 : 0;
    if (sign == cell.size() || cell.find_first_not_of("0123456789", sign) != std::string::npos) return std::nullopt;
    const size_t significant = cell.find_first_not_of('0', sign);
    if (significant != std::string::npos && cell.size() - significant > 18) {
        if (too_big) *too_big = true;
        return std::nullopt;
    }
    const long long value = significant == std::string::npos ? 0 : std::stoll(cell.substr(significant));
    return cell[0] == '-' ? -value : value;
}

std::vector<PlainRow> plain_rows(std::string_view bytes) {
    // A leading byte-order mark is dropped when the file is decoded, and once more from the text
    // by the row parser.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (bytes.substr(0, 3) == BOM) bytes.remove_prefix(3);
    std::string text = zbl::is_valid_utf8(bytes) ? std::string(bytes) : zbl::decode_windows1250(bytes);
    if (std::string_view(text).substr(0, 3) == BOM) text.erase(0, 3);
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    std::vector<PlainRow> rows;
    for (const std::string& line : lines) {
        std::vector<std::string> cells(1);
        for (char c : line) {
            if (c == ',')
                cells.emplace_back();
            else
                cells.back() += c;
        }
        for (auto& cell : cells) cell = zbl::trim_white_space(cell);
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (cells.size() < 2) continue;
        PlainRow row;
        row.reg = cells[0];
        bool too_big = false;
        const auto count = plain_integer(cells[1], &too_big);
        if (!too_big) row.throw_count = count.value_or(0);
        for (size_t i = 2; i < cells.size(); ++i) {
            const auto value = plain_integer(cells[i]);
            if (cells[i] == "0")
                row.throws.push_back(0);
            else if (value && *value >= 1 && *value <= 9)
                row.throws.push_back(static_cast<int>(*value));
            else
                row.throws.push_back(std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Says on standard error where the reader and the plain reading part, for the crash report.
bool same_rows(const std::vector<zbl::CsvRow>& parsed, const std::vector<PlainRow>& plain) {
    const auto differ = [](const char* what, size_t row) {
        std::fprintf(stderr, "dump rows differ from the text: %s of row %zu\n", what, row);
        return false;
    };
    if (parsed.size() != plain.size()) return differ("the number", parsed.size());
    for (size_t r = 0; r < parsed.size(); ++r) {
        const zbl::CsvRow& row = parsed[r];
        if (row.reg != plain[r].reg) return differ("reg", r);
        if (row.throws.size() != plain[r].throws.size()) return differ("the number of throw cells", r);
        if (plain[r].throw_count && row.throw_count != *plain[r].throw_count) return differ("throw count", r);
        for (size_t i = 0; i < row.throws.size(); ++i)
            if (row.throws[i] != plain[r].throws[i]) return differ("a throw", r);
    }
    return true;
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
        check(same_rows(result.rows, plain_rows(result.source == "vyst_a.csv" ? a : b)));
        // With both files usable and the newer preferred, the newer one is chosen.
        if (result.errors.empty() && (flags & 8)) check(result.source == (b_newer ? "vyst_b.csv" : "vyst_a.csv"));
    } catch (const zbl::CsvReadError& failure) {
        check(!zbl::to_string(failure.reason).empty());
    }
    return 0;
}
