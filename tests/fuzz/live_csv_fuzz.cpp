// Arbitrary bytes as a scoring-console dump: decoding, row parsing, the mapping to a lineup, the
// results body and its fingerprint. Only CsvReadError may come out; anything else is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "live/csv_mapping.hpp"
#include "live/csv_reader.hpp"
#include "live/text_encoding.hpp"
#include "live/results_payload.hpp"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

zbl::MatchDetail fuzz_detail(uint8_t layout) {
    zbl::MatchDetail detail;
    detail.match.id = 1;
    // The first byte picks the lane layout, odd and degenerate values included.
    detail.match.throws_per_lane = static_cast<long long>(layout % 40) - 2;
    detail.match.lane_count = static_cast<long long>(layout / 40) - 1;
    for (bool home : {true, false}) {
        zbl::TeamSideResult side;
        side.is_home = home;
        for (long long i = 1; i <= 6; ++i) {
            zbl::PlayerResultSummary player;
            player.player_id = (home ? 100 : 200) + i;
            player.position = i;
            player.name = "Hráč " + std::to_string(i);
            player.on_lineup = i % 2 == 1;
            side.players.push_back(player);
        }
        (home ? detail.home : detail.away) = side;
    }
    return detail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = zbl::is_valid_utf8(bytes) ? std::string(bytes) : zbl::decode_windows1250(bytes);
    check(zbl::is_valid_utf8(text));

    std::vector<zbl::CsvRow> rows;
    try {
        rows = zbl::parse_csv_text(text);
    } catch (const zbl::CsvReadError& failure) {
        check(failure.reason == zbl::CsvReadReason::empty);
        return 0;
    }
    check(!rows.empty());
    for (const auto& row : rows)
        for (size_t i = 0; i < row.throws.size(); ++i)
            check(!row.throws[i] || (*row.throws[i] >= 0 && *row.throws[i] <= 9));

    const zbl::MatchDetail detail = fuzz_detail(size ? data[0] : 0);
    const zbl::HomeAwayEntries entries = zbl::build_home_away_from_csv_rows(rows, &detail);
    const auto display = zbl::build_csv_display_rows(rows, &detail);
    check(display.size() <= rows.size());
    for (const auto& row : display) check(row.total == row.full + row.spare && row.full >= 0 && row.spare >= 0);

    const zbl::Json body = zbl::build_results_payload(entries.home, entries.away);
    // The typed body is the one the entries' JSON form gives.
    check(body ==
          zbl::build_results_payload(zbl::player_entries_json(entries.home), zbl::player_entries_json(entries.away)));
    check(body["home"].size() == entries.home.size() && body["away"].size() == entries.away.size());
    check(zbl::fingerprint_payload(body).size() == 64);
    return 0;
}
