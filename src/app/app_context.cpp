#include "app/app_context.hpp"

#include <utility>

#include "base/console_log.hpp"

namespace zbl {

AppContext::AppContext(UiClock& clock, BackgroundRunner& runner, AppContextOptions options)
    : clock_(clock),
      runner_(runner),
      wall_clock_(options.wall_clock ? *options.wall_clock : system_wall_clock()),
      session_(std::move(options.base_url)),
      account_store_(std::move(options.accounts_file), std::move(options.protection)),
      browse_service_(session_, &account_store_, wall_clock_),
      settings_store_(std::move(options.settings_file)) {}

AppContext::~AppContext() { stop_csv_sync(); }

std::shared_ptr<UploadSession> AppContext::make_upload_session() {
    return std::make_shared<UploadSession>(session_.client().base_url());
}

void AppContext::set_csv_sync_controller(std::unique_ptr<CsvLiveSyncController> controller,
                                         std::shared_ptr<UploadSession> session) {
    stop_csv_sync();
    csv_sync_controller_ = std::move(controller);
    upload_session_ = std::move(session);
}

void AppContext::stop_csv_sync() {
    std::unique_ptr<CsvLiveSyncController> controller = std::move(csv_sync_controller_);
    std::shared_ptr<UploadSession> session = std::move(upload_session_);
    if (controller) {
        try {
            controller->stop();
        } catch (const std::exception& e) {
            zbl_log_exc("stop_csv_sync selhalo", &e);
        } catch (...) {
            zbl_log_exc("stop_csv_sync selhalo");
        }
    }
    // After the stop, so a PUT in flight has been told to give up before its sign-in ends.
    if (session) runner_.start([session] { session->sign_out(); });
}

std::shared_ptr<const MatchDetail> AppContext::dashboard_detail() const {
    std::lock_guard lock(detail_mutex_);
    return dashboard_detail_;
}

void AppContext::set_dashboard_detail(std::shared_ptr<const MatchDetail> detail) {
    std::lock_guard lock(detail_mutex_);
    dashboard_detail_ = std::move(detail);
}

DetailProvider AppContext::dashboard_detail_provider() {
    return [this] { return dashboard_detail(); };
}

}  // namespace zbl
