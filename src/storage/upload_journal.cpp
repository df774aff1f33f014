/*
 * Keeps a per-match journal of upload attempts and outcomes as JSON lines, and turns it into a
 * Czech text report. An append writes one line under a process-wide lock and leaves out a body
 * that has not changed since the last one stored. When the file outgrows its limit, a background
 * thread folds runs of identical skips into a copy and swaps it in. Reading takes no lock: it
 * parses the lines, merges answered attempts into their outcomes, folds skips again and returns
 * the newest first. The report relies on that order to find the body that a record without one
 * refers to.
 */
#include "storage/upload_journal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>
#include <system_error>

#include "config/config.hpp"
#include "base/console_log.hpp"
#include "base/local_time.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "platform/append_file.hpp"
#include "platform/files.hpp"
#include "storage/journal_lines.hpp"

namespace zbl {

namespace {

// One row ties an outcome to the name stored in the journal and to the words shown in the report.
// The name is part of the file format: if it changes, lines already written no longer parse. The
// Czech text can change freely.
struct OutcomeName {
    JournalOutcome outcome;
    std::string_view name;
    std::string_view czech;
};

// The `failed` row has to stay last, because outcome_entry falls back to the last row for a value
// that is not in the table. A new outcome needs a row here, or it would be stored and shown as a
// failure.
constexpr OutcomeName OUTCOMES[] = {
    {JournalOutcome::attempt, "attempt", "Odesílání bez zaznamenané odpovědi – server je mohl přijmout"},
    {JournalOutcome::sent, "sent", "Odesláno"},
    {JournalOutcome::conflict_resolved, "conflict_resolved", "Odesláno po konfliktu verzí (412)"},
    {JournalOutcome::simulated, "simulated", "Simulace odeslání (nic neodesláno)"},
    {JournalOutcome::skipped_unchanged, "skipped_unchanged", "Beze změny, neodesláno"},
    {JournalOutcome::skipped_empty, "skipped_empty", "Prázdné výsledky, neodesláno"},
    {JournalOutcome::skipped_auth_failed, "skipped_auth_failed", "Neodesláno, přihlášení dříve selhalo"},
    {JournalOutcome::signed_in_again, "signed_in_again", "Znovu přihlášeno"},
    {JournalOutcome::sign_in_failed, "sign_in_failed", "Opětovné přihlášení selhalo"},
    {JournalOutcome::failed, "failed", "Odeslání selhalo"},
};

const OutcomeName& outcome_entry(JournalOutcome outcome) {
    for (const auto& entry : OUTCOMES)
        if (entry.outcome == outcome) return entry;
    return OUTCOMES[std::size(OUTCOMES) - 1];
}

// Decides which records may be folded into a run and which never store a body. An outcome added
// here becomes subject to compaction, which keeps just the last line of a run of equal ones.
bool is_skip(JournalOutcome outcome) {
    return outcome == JournalOutcome::skipped_unchanged || outcome == JournalOutcome::skipped_empty ||
           outcome == JournalOutcome::skipped_auth_failed;
}

// Every journal of the process: an append never lands between a compaction's last read and its
// replace.
std::mutex& journal_mutex() {
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe, so writers on different threads can call this without any setup.
    static std::mutex mutex;
    return mutex;
}

// One compaction at a time in the process, so two writers of one match never compact it together.
std::mutex& compaction_turn() {
    // Taken before journal_mutex and held for the whole compaction, while journal_mutex is taken
    // inside it for short steps. Taking the two in the opposite order elsewhere could deadlock.
    static std::mutex mutex;
    return mutex;
}

// The end of a journal read at a restart for its last body: bodies are written on change, so a
// body further back only means that the next one is written again.
constexpr size_t TAIL_SCAN_BYTES = 256 * 1024;
// A line longer than this is never a skip record: compaction copies it without reading it.
constexpr size_t COMPACT_LINE_BYTES = 64 * 1024;

// --- local time -------------------------------------------------------------------------------

long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long y, int m, int d) {
    // The year is counted from March, so a leap day falls at its very end and needs no special
    // case. January and February therefore belong to the previous year.
    y -= m <= 2;
    long long era = floor_div(y, 400);
    long long yoe = y - era * 400;
    // Day of the March-based year, from 0. The term (153 * months + 2) / 5 gives the days before a
    // month: 0 for March, 31 for April, 61 for May.
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves day 0 from 0000-03-01 to
    // 1970-01-01. For 1970-01-01 itself: year 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the time of day added. Floor division keeps times before
// 1970 right: -1 second gives day -1 and rest 86399, which is 1969-12-31 23:59:59. The weekday,
// day of the year and DST flag stay 0, so the result is meant for printing its date and time
// fields.
std::tm civil_from_seconds(long long seconds) {
    long long z = floor_div(seconds, 86400) + 719468;
    long long rest = seconds - floor_div(seconds, 86400) * 86400;
    long long era = floor_div(z, 146097);
    long long doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing by 365; otherwise the last days of
    // a long span would land in the following year.
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: day 306 gives 1532 / 153 = 10, which is January, and the day of
    // the month comes out as 306 - 306 + 1 = 1.
    long long mp = (5 * doy + 2) / 153;
    std::tm out{};
    out.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.tm_mon = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
    // Needs tm_mon from the line above: January and February close the March-based year, so their
    // calendar year is one higher.
    out.tm_year = static_cast<int>(yoe + era * 400 + (out.tm_mon <= 1) - 1900);
    out.tm_hour = static_cast<int>(rest / 3600);
    out.tm_min = static_cast<int>(rest / 60 % 60);
    out.tm_sec = static_cast<int>(rest % 60);
    return out;
}

// `epoch` in local time as ISO 8601 with milliseconds and the offset; `local` is the same instant
// broken down in local time (the offset is their difference, in whole minutes, so a `local` taken a
// moment later still gives the right one).
std::string iso_local_time(double epoch, const std::tm& local) {
    const auto whole = static_cast<long long>(std::floor(epoch));
    const long long local_seconds = days_from_civil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) * 86400 +
                                    local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    // Rounding to whole minutes absorbs the delay between the two clock readings. With `whole`
    // 1000 and a local time one hour and one second ahead, 3601 / 60 rounds to 60 minutes, so the
    // offset is 3600 s.
    const long long offset = std::llround(static_cast<double>(local_seconds - whole) / 60.0) * 60;
    // The printed time is rebuilt from the epoch and the offset rather than taken from `local`, so
    // the seconds and the milliseconds belong to the same instant.
    const std::tm shown = civil_from_seconds(whole + offset);
    const int millis = std::clamp(static_cast<int>((epoch - static_cast<double>(whole)) * 1000.0), 0, 999);
    // The sign is printed on its own, so the minutes must not be negative: -12600 s gives 210,
    // printed as -03:30. Dividing the negative number would put a second minus in front of the
    // minutes.
    const long long offset_minutes = offset < 0 ? -offset / 60 : offset / 60;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", shown.tm_year + 1900, shown.tm_mon + 1,
                       shown.tm_mday, shown.tm_hour, shown.tm_min, shown.tm_sec, millis, offset < 0 ? '-' : '+',
                       offset_minutes / 60, offset_minutes % 60);
}

// "2026-12-21T05:03:44.120+01:00" as "21. 12. 2026 05:03:44"; any other text as it is.
std::string display_time(const std::string& iso) {
    // True when `count` characters from `from` exist and are ASCII digits. The length test comes
    // first, so the iterators never run past the end of a short text.
    auto digits = [&](size_t from, size_t count) {
        if (from + count > iso.size()) return false;
        return std::all_of(iso.begin() + static_cast<long>(from), iso.begin() + static_cast<long>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The checks run from left to right and stop at the first mismatch. Once the last one passes,
    // the text has at least 19 characters, so the substr and stoi calls below cannot throw.
    if (!(digits(0, 4) && iso[4] == '-' && digits(5, 2) && iso[7] == '-' && digits(8, 2) && iso[10] == 'T' &&
          digits(11, 2) && iso[13] == ':' && digits(14, 2) && iso[16] == ':' && digits(17, 2)))
        return iso;
    // stoi drops the leading zero of the day and month, so "05" shows as 5. The milliseconds and
    // the offset are left out of the display.
    return fmt::format("{}. {}. {} {}", std::stoi(iso.substr(8, 2)), std::stoi(iso.substr(5, 2)), iso.substr(0, 4),
                       iso.substr(11, 8));
}

// Formats through iso_local_time so that a file's time looks just like a record's; the fraction is
// floored away for the local breakdown.
std::string display_epoch(double epoch) {
    return display_time(iso_local_time(epoch, local_tm(static_cast<std::time_t>(std::floor(epoch)))));
}

// --- records as lines -------------------------------------------------------------------------

std::string record_line(const JournalRecord& record) {
    // Optional fields are written only when they are set, so an absent key and an unset value mean
    // the same when parse_record reads the line back. A field added here must be added there too,
    // or it is lost when a folded run is written again.
    const PushJournalEntry& push = record.push;
    Json line = Json::object();
    line["time"] = record.time;
    // A record that stands for one push carries neither key; parse_record then keeps the record's
    // default count.
    if (record.count > 1) {
        line["first_time"] = record.first_time.value_or(record.time);
        line["count"] = record.count;
    }
    line["outcome"] = std::string(journal_outcome_name(push.outcome));
    auto put = [&](const char* key, const auto& value) {
        if (value) line[key] = *value;
    };
    put("reason", push.reason);
    put("http_status", push.http_status);
    put("if_match", push.if_match);
    put("etag", push.etag);
    put("fingerprint", push.fingerprint);
    put("source", push.source);
    put("source_mtime", push.source_mtime);
    line["warnings"] = push.warnings;
    put("error", push.error);
    if (!push.idempotency_keys.empty()) line["idempotency_keys"] = push.idempotency_keys;
    put("body", push.body);
    return json_dump(line) + "\n";
}

// A value of another type counts as missing, so one odd field does not cost the whole record.
std::optional<std::string> string_member(const Json& line, std::string_view key) {
    const Json* value = json_member(line, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The time and a known outcome are required; without them there is no record. Everything else is
// read leniently and left unset or at its default when it does not fit. Compaction copies a line
// refused here unchanged, so it stays in the file.
std::optional<JournalRecord> parse_record(std::string_view text) {
    auto line = json_parse(text);
    if (!line || !line->is_object()) return std::nullopt;
    auto time = string_member(*line, "time");
    auto outcome_name = string_member(*line, "outcome");
    std::optional<JournalOutcome> outcome = outcome_name ? parse_journal_outcome(*outcome_name) : std::nullopt;
    if (!time || !outcome) return std::nullopt;

    JournalRecord record;
    record.time = *time;
    record.push.outcome = *outcome;
    // A stored count below 1 or one that is not a number becomes 1, so the sums made while folding
    // and in the report never shrink.
    if (const Json* count = json_member(*line, "count")) record.count = std::max(1LL, json_to_int(*count).value_or(1));
    if (record.count > 1) record.first_time = string_member(*line, "first_time");
    PushJournalEntry& push = record.push;
    push.reason = string_member(*line, "reason");
    if (const Json* status = json_member(*line, "http_status"))
        if (auto n = json_to_int(*status)) push.http_status = static_cast<int>(*n);
    push.if_match = string_member(*line, "if_match");
    push.etag = string_member(*line, "etag");
    push.fingerprint = string_member(*line, "fingerprint");
    push.source = string_member(*line, "source");
    if (const Json* mtime = json_member(*line, "source_mtime"); mtime && mtime->is_number())
        push.source_mtime = mtime->get<double>();
    if (const Json* warnings = json_member(*line, "warnings"))
        push.warnings = static_cast<int>(json_to_int(*warnings).value_or(0));
    push.error = string_member(*line, "error");
    if (const Json* keys = json_member(*line, "idempotency_keys"); keys && keys->is_array())
        for (const Json& key : *keys)
            if (key.is_string()) push.idempotency_keys.push_back(key.get<std::string>());
    if (const Json* body = json_member(*line, "body"); body && body->is_object()) push.body = *body;
    return record;
}

// The records of `path` in file order, read piece by piece from `begin` to the end it had when it
// was opened; damaged lines are logged and skipped. A read that fails keeps what came before it.
std::vector<JournalRecord> read_records_in_file_order(const std::filesystem::path& path, std::uintmax_t begin = 0) {
    std::vector<JournalRecord> records;
    FileChunkReader reader(path);
    if (!reader.outcome()) {
        // A missing file is the normal state before the first append, so it gives an empty list
        // without a log line.
        if (reader.outcome().status != FileReadStatus::missing) zbl_log("Žurnál {0} nelze přečíst", path_to_utf8(path));
        return records;
    }
    LineStream lines(reader, begin, reader.outcome().size, JOURNAL_MAX_LINE_BYTES);
    LineStream::Piece piece;
    size_t line_number = 0;
    bool skip_first = begin > 0;  // reading from the middle: the first line may be a part of one
    try {
        while (lines.next(piece)) {
            // Counts lines from where reading began, so after a start in the middle of the file
            // the logged numbers are relative to that place.
            if (piece.first) ++line_number;
            if (skip_first) {
                // Keeps discarding pieces until the one that ends the line. If `begin` happens to
                // fall exactly on the start of a line, that whole line is dropped as well.
                skip_first = !piece.last;
                continue;
            }
            // A line that arrives in several pieces is longer than the limit and is never put
            // together. It is logged at its first piece, so it gives one message however many
            // pieces follow.
            if (!piece.first || !piece.last) {
                if (piece.first)
                    zbl_log("Žurnál {0}: příliš dlouhý řádek {1} přeskočen", path_to_utf8(path), line_number);
                continue;
            }
            if (trim(piece.text).empty()) continue;
            if (auto record = parse_record(piece.text)) {
                records.push_back(std::move(*record));
            } else {
                // An unterminated line is reported only when it does not parse; a complete record
                // that lacks just its newline has already been accepted above.
                zbl_log("Žurnál {0}: poškozený řádek {1} přeskočen{2}", path_to_utf8(path), line_number,
                        piece.terminated ? "" : " (neukončený, nejspíš přerušený zápis)");
            }
        }
    } catch (const std::exception& exc) {
        zbl_log_exc("Žurnál: čtení selhalo, zobrazuji záznamy do místa chyby", &exc);
    }
    return records;
}

// Compares the fields that make two skips mean the same; two unset values count as equal. The
// other fields, such as the source or the HTTP status, may differ, and the folded record then
// shows those of the later skip.
bool same_run(const JournalRecord& earlier, const JournalRecord& later) {
    const PushJournalEntry& a = earlier.push;
    const PushJournalEntry& b = later.push;
    return is_skip(a.outcome) && a.outcome == b.outcome && !a.body && !b.body && a.fingerprint == b.fingerprint &&
           a.etag == b.etag && a.reason == b.reason;
}

// Folds every run of consecutive skips alike into its last record, which then counts them all and
// carries the run's first time. Nothing else is touched, so no body and no failure is ever dropped.
std::vector<JournalRecord> fold_runs(std::vector<JournalRecord> records) {
    std::vector<JournalRecord> folded;
    folded.reserve(records.size());
    for (auto& record : records) {
        if (!folded.empty() && same_run(folded.back(), record)) {
            JournalRecord& run = folded.back();
            // The earlier run's start wins, because that run may itself be a folded line with its
            // own first time. Skips at 10:00, 10:05 and 10:10 end as one record with time 10:10,
            // first time 10:00 and count 3.
            record.first_time = run.first_time.value_or(run.time);
            // Adds the counts instead of adding one, since lines folded by a compaction already
            // stand for several pushes: 2 and 3 make 5.
            record.count += run.count;
            run = std::move(record);
        } else {
            folded.push_back(std::move(record));
        }
    }
    return folded;
}

// Skips sent nothing, so they are stored without a body, which is also what lets same_run fold
// them.
bool may_carry_body(JournalOutcome outcome) { return !is_skip(outcome); }

// Folds each attempt into the outcome that names its Idempotency-Key: the outcome takes the body
// of its own attempt when it carries none. An attempt no outcome names stays as it is.
std::vector<JournalRecord> fold_attempts(std::vector<JournalRecord> records) {
    // The distance is counted in records of any kind: the outcome at index 20 looks at indexes 19
    // down to 4.
    constexpr size_t LOOK_BACK = 16;  // an outcome follows its attempts closely
    std::vector<bool> answered(records.size(), false);
    for (size_t i = 0; i < records.size(); ++i) {
        PushJournalEntry& outcome = records[i].push;
        if (outcome.outcome == JournalOutcome::attempt || is_skip(outcome.outcome)) continue;
        // Goes on after a match, because one outcome may name the keys of several attempts.
        // Testing `j-- > 0` keeps the unsigned index from wrapping below zero.
        for (size_t j = i; j-- > 0 && i - j <= LOOK_BACK;) {
            PushJournalEntry& attempt = records[j].push;
            if (attempt.outcome != JournalOutcome::attempt || attempt.idempotency_keys.empty()) continue;
            const auto& keys = outcome.idempotency_keys;
            if (std::find(keys.begin(), keys.end(), attempt.idempotency_keys.front()) == keys.end()) continue;
            // Attempts are marked here and dropped afterwards, so the indexes stay valid during
            // the search. Only the list in memory changes; the lines remain in the file.
            answered[j] = true;
            // The fingerprints must agree, so an outcome never shows the content of a different
            // push. Since the search runs backwards, the nearest matching attempt supplies the
            // body and earlier ones no longer replace it.
            if (!outcome.body && attempt.body && attempt.fingerprint == outcome.fingerprint)
                outcome.body = std::move(attempt.body);
        }
    }
    std::vector<JournalRecord> kept;
    kept.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (!answered[i]) kept.push_back(std::move(records[i]));
    return kept;
}

// --- FNV-1a: names a hostile id's file, not a secret ---------------------------------------------

std::string hash_hex(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The bytes are taken as unsigned: where plain char is signed, a byte from 0x80 up would be
    // sign-extended and give a different hash, and so a different file name, on another platform.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return fmt::format("{:016x}", hash);
}

// --- report -----------------------------------------------------------------------------------

std::string czech_count(long long n, std::string_view one, std::string_view few, std::string_view many) {
    // Czech uses one form for 1, another for 2 to 4, and a third for 0 and for 5 and more: 1
    // dráha, 3 dráhy, 5 drah.
    std::string_view word = n == 1 ? one : (n >= 2 && n <= 4) ? few : many;
    return fmt::format("{} {}", n, word);
}

// Sums `full` and `spare` over a player's lanes; a part that is missing or does not convert adds
// 0. Lanes with 90 + 45 and 88 + 40 give "2 dráhy, celkem 263". A side that is missing, empty or
// not an array reads as having no players.
std::string side_summary(const Json& body, const char* key, std::string_view label) {
    const Json* side = json_member(body, key);
    if (!side || !side->is_array() || side->empty()) return fmt::format("{}: bez hráčů", label);
    std::vector<std::string> players;
    for (const Json& item : *side) {
        const Json* id = json_member(item, "playerId");
        std::string name = id ? json_plain_text(*id) : "?";
        long long total = 0, lanes = 0;
        if (const Json* list = json_member(item, "lanes"); list && list->is_array()) {
            for (const Json& lane : *list) {
                ++lanes;
                for (const char* part : {"full", "spare"})
                    if (const Json* value = json_member(lane, part)) total += json_to_int(*value).value_or(0);
            }
        }
        players.push_back(fmt::format("{} – {}, celkem {}", name, czech_count(lanes, "dráha", "dráhy", "drah"), total));
    }
    return fmt::format("{} ({}): {}", label,
                       czech_count(static_cast<long long>(side->size()), "hráč", "hráči", "hráčů"),
                       fmt::join(players, "; "));
}

// A reason without a translation is shown as stored, so a new one still reaches the report.
std::string reason_words(const std::string& reason) {
    if (reason == "baseline") return "načtení výsledků ze serveru";
    if (reason == "auth") return "přihlášení";
    if (reason == "api") return "odpověď API";
    if (reason == "error") return "neočekávaná chyba";
    return reason;
}

// The record elsewhere in the list that holds the body with `record`'s fingerprint: the nearest one
// after it (older, in the newest-first order of read_journal), else the nearest one before it.
const JournalRecord* body_holder(const std::vector<JournalRecord>& records, size_t index) {
    // Without a fingerprint there is nothing to match on, so no holder is named. The returned
    // pointer leads into `records` and is valid only while that vector is unchanged.
    const auto& fingerprint = records[index].push.fingerprint;
    if (!fingerprint) return nullptr;
    auto holds = [&](size_t j) { return records[j].push.body && records[j].push.fingerprint == fingerprint; };
    for (size_t j = index + 1; j < records.size(); ++j)
        if (holds(j)) return &records[j];
    for (size_t j = index; j-- > 0;)
        if (holds(j)) return &records[j];
    return nullptr;
}

// Needs the whole list and not just one record, because a record without a body points to the one
// that holds it. The ETag shows a dash when absent, while most other fields are simply left out.
void append_block(std::string& out, const std::vector<JournalRecord>& records, size_t index) {
    const JournalRecord& record = records[index];
    const PushJournalEntry& push = record.push;
    out += fmt::format("{} – {}", display_time(record.time), outcome_entry(push.outcome).czech);
    if (record.count > 1)
        out += fmt::format(" ({}×, od {})", record.count, display_time(record.first_time.value_or(record.time)));
    out += "\n";

    std::string http = fmt::format("  HTTP: {}", push.http_status ? std::to_string(*push.http_status) : "–");
    if (push.if_match) http += fmt::format(" · If-Match: {}", *push.if_match);
    http += fmt::format(" · ETag: {}\n", push.etag.value_or("–"));
    out += http;
    if (push.fingerprint) out += fmt::format("  Otisk: {}\n", *push.fingerprint);
    if (push.source) {
        out += fmt::format("  Zdroj: {}", *push.source);
        if (push.source_mtime) out += fmt::format(", změněn {}", display_epoch(*push.source_mtime));
        out += "\n";
    }
    if (push.warnings > 0) out += fmt::format("  Varování: {}\n", push.warnings);
    // In a list from read_journal, an attempt that is still here was not matched to an outcome, so
    // its key is shown to identify the push.
    if (push.outcome == JournalOutcome::attempt && !push.idempotency_keys.empty())
        out += fmt::format("  Idempotency-Key: {}\n", push.idempotency_keys.front());
    if (push.outcome == JournalOutcome::failed)
        out += fmt::format("  Chyba{}: {}\n", push.reason ? " (" + reason_words(*push.reason) + ")" : "",
                           push.error.value_or("bez popisu"));
    if (push.body) {
        out += "  " + side_summary(*push.body, "home", "Domácí") + "\n";
        out += "  " + side_summary(*push.body, "away", "Hosté") + "\n";
    } else if (const JournalRecord* holder = body_holder(records, index)) {
        out += fmt::format("  Tělo: stejné jako v záznamu z {}\n", display_time(holder->time));
    }
    out += "\n";
}

}  // namespace

std::string_view journal_outcome_name(JournalOutcome outcome) { return outcome_entry(outcome).name; }

// Matches the stored name exactly, including case. An unknown name gives nullopt, which makes
// parse_record refuse the line.
std::optional<JournalOutcome> parse_journal_outcome(std::string_view name) {
    for (const auto& entry : OUTCOMES)
        if (entry.name == name) return entry.outcome;
    return std::nullopt;
}

// Only short ids of ASCII letters and digits become file names directly, so separators, dots and
// spaces never reach the path: "12/34" becomes "id-" and 16 hex digits. The hyphen cannot occur in
// a plain id, so a hashed name never equals a plain one.
std::string journal_file_stem(std::string_view match_id) {
    bool plain = !match_id.empty() && match_id.size() <= JOURNAL_MAX_PLAIN_ID &&
                 std::all_of(match_id.begin(), match_id.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                 });
    return plain ? std::string(match_id) : "id-" + hash_hex(match_id);
}

std::filesystem::path journal_folder(const std::filesystem::path& folder) {
    return folder.empty() ? config().DATA_DIR / JOURNAL_FOLDER_NAME : folder;
}

// Writers, readers and the compaction all get their path from here, which is what makes them meet
// on the same file.
std::filesystem::path journal_path(std::string_view match_id, const std::filesystem::path& folder) {
    return journal_folder(folder) / (journal_file_stem(match_id) + ".jsonl");
}

// Members are initialised in the order the class declares them: path_ has to come before options_,
// which moves `options` away, and compact_at_ after options_, which it reads. The body then looks
// up the last stored body, so that a restart does not write an unchanged one again.
UploadJournal::UploadJournal(std::string_view match_id, const WallClock& clock, JournalOptions options)
    : path_(journal_path(match_id, options.folder)),
      clock_(clock),
      options_(std::move(options)),
      compact_at_(options_.compact_bytes) {
    std::lock_guard lock(journal_mutex());
    remove_stale_temp_files(path_);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path_, ec);
    // With no readable file there is no last body, so the first body appended is written in full.
    if (ec) return;
    auto records = read_records_in_file_order(path_, size > TAIL_SCAN_BYTES ? size - TAIL_SCAN_BYTES : 0);
    // Searches from the end, since the newest stored body is the one the next append is compared
    // with. An attempt's body counts as well.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->push.body) {
            last_body_fingerprint_ = it->push.fingerprint;
            last_body_ = std::move(it->push.body);
            break;
        }
    }
}

// The thread uses this object, so it is asked to stop and joined before any member is destroyed.
// The stop is noticed between two pieces of a line, so a compaction already past its reading loop
// runs to its end first.
UploadJournal::~UploadJournal() {
    compactor_.request_stop();
    wait_for_compaction();
}

// Expects entry.body to be set; append checks that first. Fingerprints decide when both sides have
// one, and otherwise the bodies themselves are compared.
bool UploadJournal::body_changed(const PushJournalEntry& entry) const {
    if (!last_body_) return true;
    if (entry.fingerprint && last_body_fingerprint_) return *entry.fingerprint != *last_body_fingerprint_;
    return *entry.body != *last_body_;
}

// Reports a failed write as false and logs it instead of throwing, so a journal problem does not
// stop the upload. The remembered body is not covered by the journal lock, so appends to one
// object must not run at the same time.
bool UploadJournal::append(const PushJournalEntry& entry) {
    try {
        JournalRecord record;
        record.time = iso_local_time(clock_.now(), clock_.local_now());
        record.push = entry;
        const bool with_body = entry.body && may_carry_body(entry.outcome) && body_changed(entry);
        // The fingerprint stays in the record, and through it body_holder later finds the record
        // that has the body.
        if (!with_body) record.push.body.reset();
        const std::string line = record_line(record);
        {
            std::lock_guard lock(journal_mutex());
            append_line(path_, line, options_.flush);
        }
        // Updated only after the line is written. If the write throws, the body still counts as
        // new and goes with the next record that has it.
        if (with_body) {
            last_body_fingerprint_ = entry.fingerprint;
            last_body_ = entry.body;
        }
    } catch (const std::exception& exc) {
        zbl_log_exc("Žurnál odesílání: záznam nelze zapsat", &exc);
        return false;
    }
    start_compaction_if_needed();
    return true;
}

void UploadJournal::wait_for_compaction() {
    if (compactor_.joinable()) compactor_.join();
}

void UploadJournal::start_compaction_if_needed() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_, ec);
    // A file exactly at the limit is left alone, and while a compaction runs no second one is
    // started; a later append checks again.
    if (ec || size <= compact_at_ || compacting_) return;
    try {
        wait_for_compaction();  // the last one has ended: only its thread is left to join
        // Set before the thread starts. If it were set afterwards, a quick compaction could clear
        // it first, and the flag would then stay true and block all later ones.
        compacting_ = true;
        compactor_ = std::jthread([this](std::stop_token stop) {
            compact(stop);
            compacting_ = false;
        });
    } catch (const std::exception& exc) {
        // No thread is running, so the flag is cleared and the next append may try again.
        compacting_ = false;
        zbl_log_exc("Žurnál odesílání: zhuštění nelze spustit", &exc);
    }
}

// Streams the file once into a folded copy beside it, so memory stays one piece of a line; only the
// copy of what was appended meanwhile and the replace hold up appends. Every line that is not a
// skip is copied as it is, so no body and no failure can be lost, and a failure anywhere leaves
// the file as it was.
void UploadJournal::compact(const std::stop_token& stop) {
    std::lock_guard turn(compaction_turn());
    std::uintmax_t end = 0;
    try {
        std::optional<FileChunkReader> reader;
        {
            // Opening under the journal lock keeps an append of this process from being half
            // written at that moment, so `end` does not cut one of its lines in two.
            std::lock_guard lock(journal_mutex());
            reader.emplace(path_);
        }
        if (!reader->outcome()) throw std::system_error(reader->outcome().error, "cannot open " + path_to_utf8(path_));
        end = reader->outcome().size;
        AtomicFileWriter out(path_);
        std::optional<JournalRecord> run;
        std::string run_line;  // the run's line as read, while it stands for one push
        const auto flush_run = [&] {
            if (!run) return;
            // A skip that stands alone goes back with its original text, including keys that
            // parse_record does not know. A run is written anew and keeps the fields of
            // JournalRecord. Pieces come without their newline, so it is added here.
            out.write(run->count == 1 ? run_line + "\n" : record_line(*run));
            run.reset();
        };
        LineStream lines(*reader, 0, end, COMPACT_LINE_BYTES);
        LineStream::Piece piece;
        while (lines.next(piece)) {
            // Leaves before the commit, so the journal itself is untouched and the limit stays as
            // it was.
            if (stop.stop_requested()) return;
            if (piece.first && piece.last) {
                std::optional<JournalRecord> record = parse_record(piece.text);
                // A skip line that does carry a body is not folded but copied below like any other
                // line.
                if (record && is_skip(record->push.outcome) && !record->push.body) {
                    if (run && same_run(*run, *record)) {
                        record->first_time = run->first_time.value_or(run->time);
                        record->count += run->count;
                        run = std::move(record);
                    } else {
                        flush_run();
                        run = std::move(record);
                        run_line.assign(piece.text);
                    }
                    continue;
                }
            }
            // The pending run came before this line in the file, so it must be written first.
            // Later pieces of the same line have no run to write.
            if (piece.first) flush_run();
            out.write(piece.text);
            // The newline is written only where the source had one, so an unterminated last line
            // is continued by the appended bytes just as in the source.
            if (piece.last && piece.terminated) out.write("\n");
        }
        flush_run();
        out.flush();
        std::uintmax_t written = 0, folded = 0;
        {
            // What was appended meanwhile goes over as it is, and the copy takes the file's place.
            std::lock_guard lock(journal_mutex());
            std::error_code ec;
            const std::uintmax_t now = std::filesystem::file_size(path_, ec);
            if (ec) throw std::system_error(ec, "cannot inspect " + path_to_utf8(path_));
            folded = std::filesystem::file_size(out.temp_path(), ec);
            std::string tail(64 * 1024, '\0');
            // Copies the bytes from `end` to the present size through a 64 KiB buffer, without
            // parsing them. With `end` at 1,000,000 and the file now at 1,000,700, one read of 700
            // bytes is enough.
            for (std::uintmax_t at = end; at < now;) {
                const size_t got = reader->read_at(
                    at, tail.data(), static_cast<size_t>(std::min<std::uintmax_t>(tail.size(), now - at)));
                if (got == 0) break;
                out.write(std::string_view(tail.data(), got));
                at += got;
            }
            reader.reset();  // Windows replaces no file that is open
            out.commit();
            written = std::filesystem::file_size(path_, ec);
        }
        // What must be kept (bodies, failures) may alone be past the limit: the next try waits
        // until the file has doubled, so rewrites cost O(1) per appended byte.
        compact_at_ = std::max<size_t>(options_.compact_bytes, 2 * static_cast<size_t>(folded));
        zbl_log("Žurnál {0} zhuštěn: {1} → {2} B (s novými záznamy {3} B)", path_to_utf8(path_), end, folded, written);
    } catch (const std::exception& exc) {
        // Raises the limit after a failure too, so that not every append starts another doomed
        // rewrite: with compact_bytes 1,000,000 and `end` 1,200,000 the next try comes above
        // 2,400,000 bytes. If the file could not even be opened, `end` is 0 and the limit returns
        // to compact_bytes.
        compact_at_ = std::max<size_t>(options_.compact_bytes, 2 * static_cast<size_t>(end));
        zbl_log_exc("Žurnál odesílání: zhuštění selhalo, soubor zůstává beze změny", &exc);
    }
}

std::vector<JournalRecord> read_journal(std::string_view match_id, const std::filesystem::path& folder) {
    // No lock: appends only add whole lines past what the reader saw at its open, and a compaction
    // puts its copy in place in one step.
    std::vector<JournalRecord> records = read_records_in_file_order(journal_path(match_id, folder));
    // Attempts go first: once an answered attempt is removed, the skips on either side of it may
    // become neighbours and fold into one run.
    records = fold_runs(fold_attempts(std::move(records)));
    std::reverse(records.begin(), records.end());
    return records;
}

std::string format_journal_report(const std::vector<JournalRecord>& records, std::string_view match_id) {
    std::string out = "Žurnál odesílání výsledků";
    if (!match_id.empty()) out += fmt::format(" – zápas {}", journal_file_stem(match_id));
    out += "\n";
    if (records.empty()) return out + "\nŽurnál je prázdný.\n";

    long long pushes = 0;
    // A folded record counts for all its pushes: three records with counts 1, 4 and 1 give 3
    // records and 6 rounds.
    for (const auto& record : records) pushes += record.count;
    out += fmt::format("Záznamů: {}, kol synchronizace: {}\n\n", records.size(), pushes);
    for (size_t i = 0; i < records.size(); ++i) append_block(out, records, i);
    return out;
}

// Builds the name from the same stem as the journal, so an unusual id cannot lead outside
// `folder`, and exporting a match again goes to the same file. Unlike append, it catches nothing:
// a failed write reaches the caller.
std::filesystem::path export_journal_report(std::string_view match_id, const std::filesystem::path& folder,
                                            const std::filesystem::path& journal_folder) {
    auto target = folder / ("zbl-zurnal-" + journal_file_stem(match_id) + ".txt");
    write_file_atomic(target, format_journal_report(read_journal(match_id, journal_folder), match_id));
    return target;
}

}  // namespace zbl
