#pragma once
// The core's UI clock on Qt: timers are QTimers of the UI thread, and post() queues a call into
// the UI thread's event loop from any thread. Every callback runs guarded (ui/guarded_edge.hpp): a
// failure escaping it is reported there and the clock goes on.

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>

#include "async/ui_clock.hpp"

class QTimer;

namespace zbl {
class WallClock;
}

namespace zbl::ui {

class QtUiClock : public UiClock {
public:
    // Construct on the UI thread; every timer and callback runs there.
    QtUiClock();
    // UI thread. Pending timers stop and posts not yet run are dropped; a post() racing with the
    // destruction is dropped too.
    ~QtUiClock() override;
    QtUiClock(const QtUiClock&) = delete;
    QtUiClock& operator=(const QtUiClock&) = delete;

    void post(Callback fn) override;
    TimerId call_later(double delay_sec, Callback fn) override;
    TimerId call_every(double interval_sec, Callback fn) override;
    void cancel(TimerId id) override;

    // Timers scheduled and not yet finished or cancelled.
    size_t active_timers() const { return timers_.size(); }

private:
    TimerId start(double seconds, bool repeat, Callback fn);
    void fire(TimerId id);

    struct Timer {
        QTimer* timer;
        std::shared_ptr<Callback> fn;
        bool repeat;
    };

    std::unique_ptr<QObject> receiver_;  // lives in the UI thread; the target of posts
    std::mutex post_mutex_;              // guards receiver_ against a post during destruction
    bool alive_ = true;                  // under post_mutex_
    std::map<TimerId, Timer> timers_;
    TimerId next_id_ = 1;
};

}  // namespace zbl::ui
