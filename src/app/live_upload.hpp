#pragma once
// The running live upload: its controller, the upload's own session (signed in as the match's
// account, never the browsing session), and the match open in the live mode, whose detail the
// controller's workers read. The application core owns it; the dashboard and the live mode share
// it. Constructing it does no file or network work.

#include <memory>
#include <mutex>

#include "app/app_context.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "models/match_detail.hpp"
#include "services/upload_session.hpp"

namespace zbl {

class LiveUpload {
public:
    // `context` must outlive the upload and every task it starts.
    explicit LiveUpload(AppContext& context) : context_(context) {}
    // Stops the running upload (see `stop`).
    ~LiveUpload();
    LiveUpload(const LiveUpload&) = delete;
    LiveUpload& operator=(const LiveUpload&) = delete;

    // A new session of its own for an upload, not signed in yet, against the context's service.
    std::shared_ptr<UploadSession> make_session();

    // UI thread only. The running controller, if any.
    CsvLiveSyncController* controller() { return controller_.get(); }
    // The running upload's own session (null when none runs or it has none).
    const std::shared_ptr<UploadSession>& session() const { return session_; }
    // Stops the one running before (if any) and keeps `controller`, and the session whose client
    // it writes with, as the running one.
    void set_controller(std::unique_ptr<CsvLiveSyncController> controller,
                        std::shared_ptr<UploadSession> session = nullptr);
    // Takes the running controller out and stops it, ignoring any failure; safe when none runs.
    // Its session is signed out on a worker.
    void stop();

    // Any thread: the match open in the live mode (null when none). The controller's workers read
    // it while the UI thread replaces it, so each read hands out one whole detail.
    std::shared_ptr<const MatchDetail> detail() const;
    void set_detail(std::shared_ptr<const MatchDetail> detail);
    void clear_detail() { set_detail(nullptr); }
    // For the controller: reads `detail()` on its worker.
    DetailProvider detail_provider();

private:
    AppContext& context_;
    std::unique_ptr<CsvLiveSyncController> controller_;
    std::shared_ptr<UploadSession> session_;
    mutable std::mutex detail_mutex_;
    std::shared_ptr<const MatchDetail> detail_;
};

}  // namespace zbl
