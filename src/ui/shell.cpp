#include "ui/shell.hpp"

#include "ui/app_window.hpp"
#include "ui/kit_fonts.hpp"
#include "ui/logo_support.hpp"
#include "ui/dialogs.hpp"
#include "ui/labels.hpp"
#include "ui/screen_manager.hpp"
#include "ui/screens/screen_factory.hpp"

namespace zbl::ui {

namespace {

AppCoreOptions core_options(ShellOptions& options) {
    AppCoreOptions core;
    core.open_page = std::move(options.open_page);
    core.logos = std::move(options.logos);
    return core;
}

}  // namespace

Shell::Shell(ShellOptions options)
    : context_(clock_, runner_, std::move(options.context)),
      window_(std::make_unique<AppWindow>()),
      port_(std::make_unique<QtUiPort>(*window_)),
      core_(std::make_unique<AppCore>(context_, *port_, core_options(options))),
      logo_support_(std::make_unique<LogoSupport>(clock_, core_->logos())) {
    register_kit_fonts();
    if (options.forbid_ui_thread_requests) context_.session().client().forbid_requests_on_this_thread();
    if (options.forbid_ui_thread_store_work) {
        context_.account_store().forbid_slow_work_on_this_thread();
        context_.settings_store().forbid_writes_on_this_thread();
    }
    port_->log_in_background(runner_, clock_);
    window_->set_before_quit([this] { core_->live_upload().stop(); });
    for (auto& screen : create_screens(*core_)) window_->screens()->add_screen(screen.release());
    previous_edge_handler_ = set_edge_failure_handler([this](std::string_view, const std::exception_ptr& failure) {
        // A failure that repeats (a timer, a paint) must not stack boxes: one is enough.
        for (auto* dialog : DialogOverlay::open_dialogs(window_.get()))
            if (auto* title = qobject_cast<ErrorDialog*>(dialog) ? dialog->findChild<TitleLabel*>() : nullptr;
                title && title->text() == QString::fromUtf8(EDGE_ERROR_TITLE))
                return;
        ErrorReport report;
        report.title = EDGE_ERROR_TITLE;
        report.error = failure;
        report.message = EDGE_ERROR_MESSAGE;
        report.context = "ui";
        port_->show_error(std::move(report));
    });
}

Shell::~Shell() {
    set_edge_failure_handler(std::move(previous_edge_handler_));
    shutdown();
    // The screens go first, while the core they were built with is still there, then the logos'
    // Qt side, then the core with its cache.
    window_.reset();
    logo_support_.reset();
    core_.reset();
    port_.reset();
}

void Shell::start() {
    window_->show();
    window_->fit_to_screen();
    window_->screens()->focus_current();
    window_->schedule_frame_fix(FRAME_FIX_DELAY_SEC);
    core_->start();
}

void Shell::shutdown() {
    if (shut_down_) return;
    shut_down_ = true;
    core_->live_upload().stop();
    // A stop ends a running transfer within about a second; the gates close with it, so nothing
    // calls back into the window from here on.
    runner_.shutdown();
    core_->shutdown();
}

}  // namespace zbl::ui
