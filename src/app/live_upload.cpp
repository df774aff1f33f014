#include "app/live_upload.hpp"

#include <utility>

#include "async/task_stops.hpp"
#include "base/console_log.hpp"

namespace zbl {

LiveUpload::~LiveUpload() { stop(); }

std::shared_ptr<UploadSession> LiveUpload::make_session() {
    return std::make_shared<UploadSession>(context_.session().client().base_url());
}

void LiveUpload::set_controller(std::unique_ptr<CsvLiveSyncController> controller,
                                std::shared_ptr<UploadSession> session) {
    stop();
    controller_ = std::move(controller);
    session_ = std::move(session);
}

void LiveUpload::stop() {
    std::unique_ptr<CsvLiveSyncController> controller = std::move(controller_);
    std::shared_ptr<UploadSession> session = std::move(session_);
    if (controller) {
        try {
            controller->stop();
        } catch (const std::exception& e) {
            zbl_log_exc("stop_csv_sync selhalo", &e);
        } catch (...) {
            zbl_log_exc("stop_csv_sync selhalo");
        }
    }
    // After the stop, so a PUT in flight has been told to give up before its sign-in ends. Let
    // run to its end: the service must hear that the upload's session ended.
    if (session) let_finish(context_.runner().start([session] { session->sign_out(); }));
}

std::shared_ptr<const MatchDetail> LiveUpload::detail() const {
    std::lock_guard lock(detail_mutex_);
    return detail_;
}

void LiveUpload::set_detail(std::shared_ptr<const MatchDetail> detail) {
    std::lock_guard lock(detail_mutex_);
    detail_ = std::move(detail);
}

DetailProvider LiveUpload::detail_provider() {
    return [this] { return detail(); };
}

}  // namespace zbl
