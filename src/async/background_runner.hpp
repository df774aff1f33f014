#pragma once
// Starts work off the UI thread, each task with a stop source of its own. While a task runs, its
// stop token is the worker thread's `current_stop_token()` (base/cancellation.hpp), which the HTTP
// client polls, so a stop reaches a transfer in progress.
//
// Thread rules: `start`, `request_stop_all` and `shutdown` may be called from any thread; the work
// runs on a worker (never on the UI thread with ThreadRunner).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

namespace zbl {

class BackgroundRunner {
public:
    using Work = std::function<void()>;

    BackgroundRunner() = default;
    virtual ~BackgroundRunner() = default;
    BackgroundRunner(const BackgroundRunner&) = delete;
    BackgroundRunner& operator=(const BackgroundRunner&) = delete;

    // Starts `work` with a fresh stop source and returns it, so the caller can stop this task alone.
    // After `request_stop_all` with `closing` (shutdown), new work is not started: its source comes
    // back already stopped. Exceptions escaping `work` are swallowed (tasks report their own).
    [[nodiscard]] std::stop_source start(Work work);
    // Asks every task that has not finished to stop. Tasks started later are not affected.
    void request_stop_all();
    // Tasks started and not yet finished.
    size_t running() const;

protected:
    // Stops everything running and refuses new work from now on.
    void close();
    // Hands `job` to a worker (or, for test runners, keeps it for later). `job` installs the stop
    // token itself and never throws.
    virtual void launch(Work job) = 0;

private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::uint64_t last_id_ = 0;
    std::map<std::uint64_t, std::stop_source> live_;
};

// Runs each task on a thread of its own: an idle worker when one waits, a new thread otherwise,
// so a task never queues behind another. Workers wait IDLE_LIFETIME for the next task before
// they end, so the live tick every few seconds reuses one thread instead of starting a new one.
// `shutdown` (also run by the destructor) requests every task to stop and then waits for those
// still running: quitting waits only for work that does not answer the stop.
class ThreadRunner final : public BackgroundRunner {
public:
    static constexpr std::chrono::seconds IDLE_LIFETIME{30};

    ThreadRunner() = default;
    ~ThreadRunner() override;

    void shutdown();
    // Worker threads alive, busy or idle; those waiting for a task.
    size_t thread_count();
    size_t idle_threads();

protected:
    void launch(Work job) override;

private:
    void serve(std::uint64_t id);
    void join_finished();

    struct Worker {
        std::thread thread;
        bool done = false;  // written under mutex_
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    size_t idle_ = 0;  // workers waiting in serve()
    bool shut_down_ = false;
    std::uint64_t last_worker_ = 0;
    std::map<std::uint64_t, Worker> workers_;
};

}  // namespace zbl
