#pragma once
// The upload preview window's behaviour without its widgets: open and close, the view choice, the
// flash and the outcomes of the live upload, which are dropped while the window is closed (never
// queued for later). The Qt window is its view and only paints what `state()` holds.
//
// Thread rules: `update_from_sync` may be called from any thread; everything else on the UI thread.

#include <atomic>
#include <memory>

#include "async/lifetime.hpp"
#include "async/ui_clock.hpp"
#include "base/wall_clock.hpp"
#include "models/match_detail.hpp"
#include "presentation/upload_status.hpp"

namespace zbl {

class UploadPreviewView {
public:
    virtual ~UploadPreviewView() = default;
    virtual void preview_opened() = 0;
    virtual void preview_changed() = 0;  // texts or colour
    virtual void preview_closed() = 0;
};

class UploadPreviewMonitor {
public:
    // `clock` and `wall` must outlive the monitor; `wall` stamps the status lines.
    UploadPreviewMonitor(UiClock& clock, const WallClock& wall);
    ~UploadPreviewMonitor();
    UploadPreviewMonitor(const UploadPreviewMonitor&) = delete;
    UploadPreviewMonitor& operator=(const UploadPreviewMonitor&) = delete;

    // At most one view; null detaches. It must outlive the monitor or be unset first.
    void set_view(UploadPreviewView* view) { view_ = view; }

    // Opening an open window changes nothing but its detail.
    void open(std::shared_ptr<const MatchDetail> detail);
    void close();
    void set_detail(std::shared_ptr<const MatchDetail> detail);
    bool is_open() const { return state_.is_open(); }

    // Any thread. Ignored while closed; otherwise applied on the UI thread's next turn, unless the
    // window was closed by then.
    void update_from_sync(UploadTickView tick);

    void toggle_json_view();

    const UploadPreviewState& state() const { return state_; }

private:
    void apply(const UploadTickView& tick);
    void cancel_flash();
    void notify_changed();

    UiClock& clock_;
    const WallClock& wall_;
    UploadPreviewState state_;
    std::atomic<bool> open_{false};  // mirrors state_ for other threads
    UiClock::TimerId flash_timer_ = 0;
    UploadPreviewView* view_ = nullptr;
    LifetimeGuard alive_;
};

}  // namespace zbl
