#pragma once
// A fixed number of worker threads taking jobs from one queue, so a burst of work never becomes
// a burst of threads. Each job runs with the pool's stop token installed (base/cancellation.hpp).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace zbl {

class WorkerPool {
public:
    using Job = std::function<void()>;

    explicit WorkerPool(size_t threads);
    // Same as stop().
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job; false (and nothing queued) once the pool is stopping. A job that throws is
    // logged and the worker goes on.
    bool submit(Job job);

    // Requests a stop (running jobs see it through their stop token), drops the jobs not yet
    // started and waits for the running ones. Returns the dropped jobs' count. Idempotent; never
    // call it from a job.
    size_t stop();

    size_t thread_count() const { return threads_.size(); }

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> queue_;
    std::stop_source stop_;
    std::vector<std::jthread> threads_;
};

}  // namespace zbl
