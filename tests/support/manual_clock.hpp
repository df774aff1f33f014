#pragma once
// A UI clock moved by hand, and a runner whose work the test runs when it chooses: tick timing and
// task overlap are then exact, with no sleeping.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "async/background_runner.hpp"
#include "async/ui_clock.hpp"

namespace zbl::test {

class ManualClock : public UiClock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start), start_(start) {}

    double now() const { return now_; }
    double elapsed() const { return now_ - start_; }

    void post(Callback fn) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
        posted_cv_.notify_all();
    }
    TimerId call_later(double delay_sec, Callback fn) override { return add(delay_sec, std::nullopt, std::move(fn)); }
    TimerId call_every(double interval_sec, Callback fn) override {
        return add(interval_sec, interval_sec, std::move(fn));
    }
    void cancel(TimerId id) override { timers_.erase(id); }
    size_t timer_count() const { return timers_.size(); }

    // Moves time forward by `seconds`, firing every timer that falls due on the way, in time order.
    void advance(double seconds) {
        const double target = now_ + seconds + EPSILON;
        while (true) {
            auto next = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
            if (next == timers_.end()) break;
            now_ = std::max(now_, next->second.due);
            Callback fn = next->second.fn;
            if (next->second.interval)
                next->second.due += *next->second.interval;
            else
                timers_.erase(next);
            fn();
        }
        now_ = target - EPSILON;
    }

    // Runs what background threads posted so far; returns how many callbacks ran.
    size_t run_posted() {
        std::deque<Callback> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(posted_);
        }
        for (auto& fn : ready) fn();
        return ready.size();
    }

    // Waits until `count` callbacks are posted (a real thread is working); fails the test after a
    // generous bound instead of hanging.
    bool wait_posted(size_t count = 1) {
        std::unique_lock lock(mutex_);
        const bool got = posted_cv_.wait_for(lock, std::chrono::seconds(60), [&] { return posted_.size() >= count; });
        EXPECT_TRUE(got) << "no posted callback arrived";
        return got;
    }

private:
    // Epoch seconds near 1.7e9 carry about 2e-7 s of resolution; timers due within this of the
    // target still fire.
    static constexpr double EPSILON = 1e-5;
    struct Timer {
        double due;
        std::optional<double> interval;
        Callback fn;
    };
    TimerId add(double delay, std::optional<double> interval, Callback fn) {
        const TimerId id = ++last_id_;
        timers_[id] = Timer{now_ + delay, interval, std::move(fn)};
        return id;
    }

    double now_;
    const double start_;
    TimerId last_id_ = 0;
    std::map<TimerId, Timer> timers_;
    std::mutex mutex_;
    std::condition_variable posted_cv_;
    std::deque<Callback> posted_;
};

// Keeps started work until the test runs it, on the test's own thread.
class QueuedRunner : public BackgroundRunner {
public:
    size_t pending() const { return queue_.size(); }
    void run_next() {
        ASSERT_FALSE(queue_.empty());
        auto work = std::move(queue_.front());
        queue_.pop_front();
        work();
    }

protected:
    void launch(Work job) override { queue_.push_back(std::move(job)); }

private:
    std::deque<Work> queue_;
};

}  // namespace zbl::test
