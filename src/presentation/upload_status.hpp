#pragma once
// The upload preview window's changing texts: the status line with its colour and flash, the meta
// line and the body, from one tick outcome of the live upload. Qt-free; the window only shows it.

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/wall_clock.hpp"
#include "live/live_results_sync.hpp"
#include "models/match_detail.hpp"

namespace zbl {

// Theme colours a status line can take; the window maps them to its theme tokens.
enum class StatusColor { text_primary, text_secondary, success, warning, error, primary };

inline constexpr std::string_view PREVIEW_TITLE = "Simulace odesílání (vyst_a / vyst_b)";
inline constexpr std::string_view PREVIEW_FIRST_STATUS = "Čekám na změnu CSV…";
inline constexpr std::string_view PREVIEW_FIRST_META = "Zapněte odesílání – při změně souboru se zde ukáže PUT body.";
inline constexpr std::string_view PREVIEW_FIRST_BODY = "(zatím žádný payload)";
// The flash shows PRIMARY, then SUCCESS this long after.
inline constexpr double PREVIEW_FLASH_SEC = 0.8;

// What the preview reads of one push; filled from the live sync's outcome by
// `upload_tick_view` (upload_tick_adapter.hpp), so the window does not depend on its record.
struct UploadPushView {
    bool ok = false;
    bool skipped = false;
    std::optional<PushReason> reason;
    std::optional<std::string> error;
    std::shared_ptr<const Json> payload;  // the body pushed (or skipped), shared with the sync
    std::optional<std::string> fingerprint;
    bool changed = false;
    bool simulated = false;
};

struct UploadTickView {
    std::optional<UploadPushView> push;  // none counts as a push that failed for no known reason
    std::string source;                  // the dump's file name, empty when unknown
    size_t warning_count = 0;
};

// The first 12 characters of the fingerprint, "—" without one.
std::string fingerprint_prefix(const std::optional<std::string>& fingerprint);

struct UploadStatusUpdate {
    std::string status;
    StatusColor color = StatusColor::text_primary;
    std::optional<std::string> meta;  // none: the meta line stays
    bool show_body = false;           // the push's body becomes the shown body
    bool flash = false;
};

// The first matching case of the preview's table, stamped with `time_text`.
UploadStatusUpdate upload_status_update(const UploadTickView& tick, std::string_view time_text);

// The preview window's state while it exists: open or closed, the labels' texts, the view choice,
// the last body and the pending flash restore.
class UploadPreviewState {
public:
    // Remembers the detail; when closed, opens with the first texts (also when a last body exists).
    void open(std::shared_ptr<const MatchDetail> detail);
    // Forgets the texts and a pending flash; keeps the detail, the view choice and the last body.
    void close();
    void set_detail(std::shared_ptr<const MatchDetail> detail);
    bool is_open() const { return open_; }

    // Applies one outcome; false (and nothing changes) while closed. Reads the time of day and, for
    // a flash, the moment it starts from `clock`.
    bool apply(const UploadTickView& tick, const WallClock& clock);
    // Flips between the text and the JSON view and renders the last body again in the new one.
    void toggle_json_view();
    // Restores the flashed status colour once its time has come; true when it changed.
    bool advance(double now);

    const std::string& status() const { return status_; }
    StatusColor status_color() const { return status_color_; }
    const std::string& meta() const { return meta_; }
    const std::string& body_text() const { return body_text_; }
    bool json_view() const { return json_view_; }
    const std::shared_ptr<const Json>& last_body() const { return last_body_; }
    // When the flash's colour is to be restored, none without a pending flash.
    std::optional<double> flash_restore_at() const { return flash_restore_at_; }

private:
    void render();
    void reset_texts();

    bool open_ = false;
    std::shared_ptr<const MatchDetail> detail_;
    bool json_view_ = false;
    std::shared_ptr<const Json> last_body_;
    std::string status_;
    StatusColor status_color_ = StatusColor::text_secondary;
    std::string meta_;
    std::string body_text_;
    std::optional<double> flash_restore_at_;
};

}  // namespace zbl
