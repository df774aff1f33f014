#pragma once
// What the dashboard's live mode shows for one opened match: title, meta line, the player table
// (from the detail, then from the console's dumps) and the live status area of the 0.5 s tick.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/csv_live_sync_controller.hpp"
#include "live/csv_mapping.hpp"
#include "models/match_detail.hpp"
#include "presentation/match_sides.hpp"

namespace zbl {

inline constexpr std::string_view LIVE_NO_MATCH_TITLE = "Zápas";
inline constexpr std::string_view LIVE_FIRST_COUNTDOWN = "Další načtení: —";
inline constexpr std::string_view LIVE_COUNTDOWN_PENDING = "Další načtení: …";
inline constexpr std::string_view LIVE_UPLOAD_OFF = "Odesílání vypnuto";
inline constexpr std::string_view SEND_BUTTON_START = "Zapnout odesílání";
inline constexpr std::string_view SEND_BUTTON_STOP = "Vypnout odesílání";
inline constexpr std::string_view NO_PLAYERS_TEXT = "Žádná data hráčů";
inline constexpr std::string_view HOME_CAPTION = "DOMÁCÍ";
inline constexpr std::string_view AWAY_CAPTION = "HOSTÉ";
inline constexpr std::string_view UPLOAD_MESSAGE_TITLE = "Odesílání";
inline constexpr std::string_view UPLOAD_NO_MATCH_TEXT = "Není vybraný zápas.";
inline constexpr std::string_view UPLOAD_NO_FOLDER_TEXT = "V Nastavení zadejte složku s vyst_a.csv / vyst_b.csv.";
inline constexpr std::string_view HRACI_NO_FOLDER_TEXT = "hraci.dtb: nastavte složku Kolvar v Nastavení";
inline constexpr std::string_view UPLOAD_STARTING_TEXT = "Přihlašuji odesílání…";
inline constexpr std::string_view UPLOAD_START_FAILED_TEXT = "Odesílání nelze spustit: {0}";
// The live page's banner when the upload's sign-in is gone and could not be renewed.
inline constexpr std::string_view SIGN_IN_LOST_TITLE = "Odesílání zastaveno";
inline constexpr std::string_view SIGN_IN_LOST_TEXT =
    "Přihlášení k ZBL vypršelo a nepodařilo se ho obnovit. Výsledky se neodesílají.";
inline constexpr std::string_view SIGN_IN_AGAIN_BUTTON = "Přihlásit znovu";
inline constexpr std::string_view LOG_WINDOW_TITLE = "Log odesílání";
inline constexpr std::string_view LOG_NOT_RUNNING_TEXT = "(sync neběží)";
inline constexpr int LOG_WINDOW_LINES = 80;

struct LiveHeader {
    std::string title;                // "{opponent} - {own}", "Zápas" without a match
    std::optional<MatchSides> sides;  // for the two logos
};

// Title and logos of the detail's match with the side rule; `detail` may be null.
LiveHeader live_header(const MatchDetail* detail, std::optional<long long> own_club);

// Competition (short, else full name) when not empty, the trimmed date and time when either exists,
// and the status label, joined with " · ".
std::string live_meta_line(const Match& match);

// The player table's rows have the console's display-row shape; rows from the detail are made to
// match it: the totals the server holds, per side (home, then away) of the lineup starters, else
// the starters, else all players; names "—" when empty, all mapped.
std::vector<CsvDisplayRow> player_rows_from_detail(const MatchDetail& detail);

// The display rows marked mapped, in their order; empty when none is.
std::vector<CsvDisplayRow> mapped_player_rows(const std::vector<CsvDisplayRow>& rows);

// "{full}/{spare} ch{errors}".
std::string player_score_text(const CsvDisplayRow& row);

struct LiveTableLine {
    enum class Kind { side_caption, player, no_data };
    Kind kind = Kind::player;
    bool is_home = true;
    std::string text;   // caption, the player's name ("—" when empty), or "Žádná data hráčů"
    std::string score;  // players only
};

// A side caption before the first row and wherever the side changes, one line per row; only the
// no-data line without rows.
std::vector<LiveTableLine> player_table_lines(const std::vector<CsvDisplayRow>& rows);

struct LiveStatusView {
    std::string countdown;
    std::optional<std::string> status;  // none: the live status line keeps its text
    std::string send_button;
};

// The live status area: running shows the countdown (seconds rounded half to even), the last
// status message and "Vypnout odesílání"; stopped shows "Odesílání vypnuto".
LiveStatusView live_status_view(bool running, std::optional<double> seconds_until_next,
                                const std::optional<std::string>& last_message);
// The same from the context's controller (null: none); running means it exists and is not stopped.
LiveStatusView live_status_view(const CsvLiveSyncController* controller);

// "hraci.dtb OK ({home}/{away}) · {path}" and "hraci.dtb: {failure}".
std::string hraci_export_ok_text(size_t home_count, size_t away_count, std::string_view path);
std::string hraci_export_failed_text(std::string_view failure);

struct CsvPreviewView {
    std::optional<std::vector<CsvDisplayRow>> table;  // none: the table keeps the detail's players
    std::optional<std::string> status;                // none: the status line is not touched
};

// The one read of the dumps when the live mode is entered.
CsvPreviewView csv_preview_view(const CsvDisplay& display);

// "CSV: {message}" for a dump that could not be read.
std::string csv_read_error_text(const CsvReadError& error);

// The log window's text: the controller's last 80 lines, "(sync neběží)" without a controller.
std::string log_window_text(const CsvLiveSyncController* controller);

}  // namespace zbl
