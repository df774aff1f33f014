#pragma once
// What the application core asks of a window: dialogs, status lines, navigation. The Qt layer
// implements it with widgets; tests implement it with a recorder. The core never includes Qt.
//
// Thread rules: every function is called on the UI thread only, and every callback handed in here
// must be called on the UI thread, at most once, after the dialog has closed.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/lifetime.hpp"

namespace zbl {

class BackgroundRunner;
class UiClock;

// The screens, one row each, in no particular order: the enumerator, whose own spelling is the
// name the screen manager knows the screen by. A new screen is one row here.
#define ZBL_SCREENS(ROW) ROW(accounts) ROW(login) ROW(menu) ROW(settings)

#define ZBL_SCREEN_ENUMERATOR(name) name,
enum class Screen { ZBL_SCREENS(ZBL_SCREEN_ENUMERATOR) };
#undef ZBL_SCREEN_ENUMERATOR

// "accounts", "login", "menu", "settings".
constexpr std::string_view screen_name(Screen screen) {
#define ZBL_SCREEN_NAME(name) \
    if (screen == Screen::name) return #name;
    ZBL_SCREENS(ZBL_SCREEN_NAME)
#undef ZBL_SCREEN_NAME
    return {};
}

// A message box. A cancel button is shown when `show_cancel` is set or `on_cancel` is given.
struct MessageBox {
    std::string title;
    std::string message;
    std::function<void()> on_ok;      // may be empty
    std::function<void()> on_cancel;  // may be empty
    bool show_cancel = false;
    std::string ok_text = "OK";          // empty: "OK"
    std::string cancel_text = "Zrušit";  // empty: "Zrušit"
};

// What `show_error` is asked to report.
struct ErrorReport {
    std::string title;                   // empty: "Chyba"
    std::exception_ptr error;            // may be null
    std::optional<std::string> message;  // replaces the short message when not empty
    std::optional<std::string> detail;   // replaces the technical detail when not empty
    std::optional<std::string> context;  // e.g. "auto_login", "role_switch"
    std::function<void()> on_ok;         // may be empty
};

// The error box as it is shown, after the error log was written.
struct ErrorBox {
    std::string title;      // never empty
    std::string message;    // short, Czech
    std::string technical;  // behind "Detail"; empty: "(bez technického detailu)" on screen
};

struct PickerChoice {
    enum class Kind { chosen, cancelled, dismissed };
    Kind kind = Kind::dismissed;
    size_t index = 0;  // `chosen`: into the request's labels

    static PickerChoice chosen(size_t index) { return {Kind::chosen, index}; }
    static PickerChoice cancelled() { return {Kind::cancelled, 0}; }
    // A tap outside the picker.
    static PickerChoice dismissed() { return {Kind::dismissed, 0}; }
};

struct PickerRequest {
    std::string title;
    std::vector<std::string> labels;  // in the order shown
    // The option in force now (the active club): it has the keyboard focus, so Return keeps it.
    std::optional<size_t> active_index;
    std::string empty_text = "Žádné položky.";
    bool searchable = false;
    // Called exactly once: an option pressed, "Zrušit", or a tap outside the picker.
    std::function<void(PickerChoice)> on_close;
};

// A newer program version on offer; "Otevřít" calls `on_open`, "Zrušit" does nothing.
struct UpdateOffer {
    std::string version;
    std::string title;    // "Nová verze {0}"
    std::string message;  // the notes (or the default text), the question and the page address
    std::string page_url;
    std::function<void()> on_open;
};

class UiPort {
public:
    virtual ~UiPort() = default;

    // From then on `show_error` appends to the error log on a worker and opens the box when the
    // append is done (the log still comes first). Without it the append runs in the caller.
    // Both must outlive the port.
    void log_in_background(BackgroundRunner& runner, UiClock& clock);

    virtual void show_message(MessageBox box) = 0;
    // Formats the failure, writes the error log, then opens the error box (`open_error_box`);
    // returns the short message, which callers also put into their status lines. A store that
    // could not write (StoreWriteError) gets its own Czech sentence unless `message` is given.
    std::string show_error(ErrorReport report);
    // `request.on_close` is called exactly once.
    virtual void show_picker(PickerRequest request) = 0;
    // The status line of a screen; ignored when the screen has none or cannot be reached.
    virtual void set_status(Screen screen, std::string text) = 0;
    // Makes `screen` the current one (its enter hook runs).
    virtual void go_to(Screen screen) = 0;
    // Rebuilds a screen's content from the stores (the accounts screen's list).
    virtual void refresh(Screen screen) = 0;
    virtual void show_update_offer(UpdateOffer offer) = 0;

protected:
    // The error box itself; "OK" closes it and then calls `on_ok` when given.
    virtual void open_error_box(ErrorBox box, std::function<void()> on_ok) = 0;

private:
    BackgroundRunner* log_runner_ = nullptr;
    UiClock* log_clock_ = nullptr;
    // Expires with the port: a box whose log line is still being written never opens after it.
    std::shared_ptr<const char> alive_ = std::make_shared<const char>(0);
};

}  // namespace zbl
