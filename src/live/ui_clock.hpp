#pragma once
// How the core reaches the UI thread: a clock that runs callbacks there (next frame, once after a
// delay, repeatedly), and a runner that starts background work. Qt implements the clock in the UI
// layer; tests drive one by hand.

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/console_log.hpp"

namespace zbl {

class UiClock {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~UiClock() = default;
    // Wall-clock time, seconds since the epoch with a fraction.
    virtual double now() const = 0;
    // Runs `fn` on the UI thread on the next frame. Safe to call from any thread.
    virtual void post(Callback fn) = 0;
    // UI thread only: `fn` once after `delay_sec`, or every `interval_sec` until cancelled.
    virtual TimerId call_later(double delay_sec, Callback fn) = 0;
    virtual TimerId call_every(double interval_sec, Callback fn) = 0;
    // Cancelling an unknown or finished timer does nothing.
    virtual void cancel(TimerId id) = 0;
};

// Starts work off the UI thread. No handle and no cancellation.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;
    virtual void start(std::function<void()> work) = 0;
};

// One new thread per task. The destructor waits for every task still running, so no task outlives
// what it was given.
class ThreadRunner : public BackgroundRunner {
public:
    ThreadRunner() = default;
    ~ThreadRunner() override;
    ThreadRunner(const ThreadRunner&) = delete;
    ThreadRunner& operator=(const ThreadRunner&) = delete;

    void start(std::function<void()> work) override;

private:
    struct Task {
        std::thread thread;
        std::shared_ptr<bool> done;  // written under mutex_
    };
    void join_finished();

    std::mutex mutex_;
    std::list<Task> tasks_;
};

// Runs `task` through `runner`; its result goes to `on_success`, or its failure to `on_error`, on the
// UI thread through `clock`. Exactly one of the two runs, once.
template <typename Task, typename OnSuccess, typename OnError>
void run_in_background(BackgroundRunner& runner, UiClock& clock, Task task, OnSuccess on_success, OnError on_error) {
    runner.start([&clock, task = std::move(task), on_success = std::move(on_success),
                  on_error = std::move(on_error)]() mutable {
        std::exception_ptr failure;
        try {
            auto result = std::make_shared<decltype(task())>(task());
            clock.post([on_success = std::move(on_success), result] { on_success(std::move(*result)); });
            return;
        } catch (const std::exception& e) {
            zbl_log("background task error: {0}: {1}", exception_type_name(e), e.what());
            failure = std::current_exception();
        } catch (...) {
            zbl_log("background task error: unknown: ?");
            failure = std::current_exception();
        }
        clock.post([on_error = std::move(on_error), failure] { on_error(failure); });
    });
}

}  // namespace zbl
