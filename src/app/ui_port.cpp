#include "app/ui_port.hpp"

#include <memory>
#include <utility>

#include "async/run_in_background.hpp"

#include "presentation/user_error.hpp"
#include "storage/error_log.hpp"
#include "storage/json_file.hpp"

namespace zbl {

namespace {

// A store that could not write says so in Czech; its technical text stays the detail.
std::optional<std::string> store_write_message(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const StoreWriteError& e) {
        return e.user_message();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

std::string UiPort::show_error(ErrorReport report) {
    UserError text = format_user_error(report.error, report.context);
    if (auto message = store_write_message(report.error)) text.message = *message;
    if (report.message && !report.message->empty()) text.message = *report.message;
    if (report.detail && !report.detail->empty()) text.technical = *report.detail;
    // The log is written before anything is shown, and whatever happens to the dialog.
    auto write_log = [title = report.title, error = report.error, technical = text.technical,
                      context = report.context] { log_error(title, error, technical, context); };
    ErrorBox box{report.title.empty() ? "Chyba" : report.title, text.message, text.technical};
    if (!log_runner_) {
        write_log();
        open_error_box(std::move(box), std::move(report.on_ok));
        return text.message;
    }
    // The append may wait on a slow disk: never on the UI thread.
    auto open = std::make_shared<std::function<void()>>(
        [this, box = std::move(box), on_ok = std::move(report.on_ok)]() mutable {
            open_error_box(std::move(box), std::move(on_ok));
        });
    const std::stop_source started = run_in_background(
        *log_runner_, *log_clock_, OwnerToken(alive_), std::move(write_log), [open] { (*open)(); },
        [open](const std::exception_ptr&) { (*open)(); });
    // A runner that is closing starts nothing: the box still opens (its log line is lost).
    if (started.stop_requested()) (*open)();
    return text.message;
}

void UiPort::log_in_background(BackgroundRunner& runner, UiClock& clock) {
    log_runner_ = &runner;
    log_clock_ = &clock;
}

}  // namespace zbl
