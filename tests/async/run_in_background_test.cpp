// The background worker: results and failures on the UI thread, void tasks, the owner guard, stop
// requests that reach the task and silence its callbacks, and a shutdown that waits only for what
// does not answer the stop.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "async/run_in_background.hpp"
#include "async/task_stops.hpp"
#include "support/bounded_wait.hpp"
#include "support/manual_clock.hpp"

namespace zbl {
namespace {

using test::ManualClock;
using test::QueuedRunner;

struct Outcome {
    int successes = 0;
    int errors = 0;
    std::string value;
    std::string error_text;
};

// Blocks a worker until the test opens it, or until the task's stop is requested.
class Gate {
public:
    // Returns true when opened, false when stopped first.
    bool wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return cv_.wait(lock, stop, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool open_ = false;
};

TEST(RunInBackground, ResultFailureAndVoidTaskEachReachTheirCallbackOnTheUiThread) {
    ManualClock clock;
    Outcome value, failure, nothing;
    const auto ui_thread = std::this_thread::get_id();
    std::atomic<bool> task_on_ui{false};
    {
        ThreadRunner runner;
        (void)run_in_background(
            runner, clock,
            [&] {
                if (std::this_thread::get_id() == ui_thread) task_on_ui = true;
                return std::string("hotovo");
            },
            [&](std::string v) { ++value.successes, value.value = v; }, [&](std::exception_ptr) { ++value.errors; });
        (void)run_in_background(
            runner, clock, []() -> int { throw std::runtime_error("spadlo"); }, [&](int) { ++failure.successes; },
            [&](const std::exception_ptr& e) {
                ++failure.errors;
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& ex) {
                    failure.error_text = ex.what();
                }
            });
        (void)run_in_background(
            runner, clock, [] {}, [&] { ++nothing.successes; }, [&](std::exception_ptr) { ++nothing.errors; });
        clock.wait_posted(3);
        // A task counts as running until just after it posted; the runner's shutdown would stop it
        // in that moment and its callback would rightly be dropped. Let all three finish first.
        test::spin_until([&] { return runner.running() == 0; }, "the three tasks to finish");
    }
    // Nothing runs until the UI thread takes the posted callbacks.
    EXPECT_EQ(value.successes + failure.errors + nothing.successes, 0);
    EXPECT_EQ(clock.run_posted(), 3u);
    EXPECT_FALSE(task_on_ui.load());
    EXPECT_EQ(value.successes, 1);
    EXPECT_EQ(value.value, "hotovo");
    EXPECT_EQ(value.errors, 0);
    EXPECT_EQ(failure.successes, 0);
    EXPECT_EQ(failure.errors, 1);
    EXPECT_EQ(failure.error_text, "spadlo");
    EXPECT_EQ(nothing.successes, 1);
    EXPECT_EQ(nothing.errors, 0);
}

TEST(RunInBackground, CallbacksOfAGoneOwnerAreDropped) {
    ManualClock clock;
    QueuedRunner runner;
    int ran = 0;
    auto screen = std::make_unique<LifetimeGuard>();
    LifetimeGuard kept;
    (void)run_in_background(
        runner, clock, screen->token(), [] { return 1; }, [&](int) { ++ran; }, [&](std::exception_ptr) { ++ran; });
    (void)run_in_background(
        runner, clock, screen->token(), []() -> int { throw std::runtime_error("x"); }, [&](int) { ++ran; },
        [&](std::exception_ptr) { ++ran; });
    (void)run_in_background(
        runner, clock, kept.token(), [] {}, [&] { ran += 100; }, [&](std::exception_ptr) {});
    // The first finishes while the owner lives; the owner goes before the UI thread's turn.
    runner.run_next();
    screen.reset();
    runner.run_next();
    runner.run_next();
    clock.run_posted();
    EXPECT_EQ(ran, 100);

    // A reset guard disowns what was started before it.
    (void)run_in_background(
        runner, clock, kept.token(), [] {}, [&] { ++ran; }, [&](std::exception_ptr) {});
    kept.reset();
    (void)run_in_background(
        runner, clock, kept.token(), [] {}, [&] { ran += 10; }, [&](std::exception_ptr) {});
    runner.run_next();
    runner.run_next();
    clock.run_posted();
    EXPECT_EQ(ran, 110);
}

// What a worker posts for its owner besides a task's answer goes through the same gate: dropped on
// the UI thread when the owner went before its turn.
TEST(RunInBackground, APostToAnOwnerIsDroppedOnceTheOwnerIsGone) {
    ManualClock clock;
    auto owner = std::make_unique<LifetimeGuard>();
    LifetimeGuard kept;
    int ran = 0;
    std::thread worker([&, gone = owner->token(), stays = kept.token()] {
        post_to_owner(clock, gone, [&] { ran += 1; });
        post_to_owner(clock, stays, [&] { ran += 10; });
    });
    worker.join();
    owner.reset();
    EXPECT_EQ(clock.run_posted(), 2u);
    EXPECT_EQ(ran, 10);
    // Gone before the post: nothing is queued at all.
    post_to_owner(clock, OwnerToken(), [&] { ran += 100; });
    EXPECT_EQ(clock.run_posted(), 0u);
    EXPECT_EQ(ran, 10);
}

TEST(RunInBackground, AStopReachesTheRunningTaskAndItsCallbacksNeverRun) {
    ManualClock clock;
    ThreadRunner runner;
    Gate stopped_gate, open_gate;
    std::atomic<int> callbacks{0};
    std::atomic<bool> saw_stop{false};
    std::atomic<int> started{0};
    (void)run_in_background(
        runner, clock,
        [&] {
            ++started;
            if (!stopped_gate.wait(current_stop_token())) saw_stop = true;
            return 1;
        },
        [&](int) { ++callbacks; }, [&](std::exception_ptr) { ++callbacks; });
    std::stop_source own = run_in_background(
        runner, clock,
        [&] {
            ++started;
            open_gate.wait(current_stop_token());
        },
        [&] { ++callbacks; }, [&](std::exception_ptr) { ++callbacks; });
    test::spin_until([&] { return started.load() >= 2; }, "both tasks to start");
    own.request_stop();  // only the second task
    runner.request_stop_all();
    runner.shutdown();
    EXPECT_TRUE(saw_stop.load());
    EXPECT_EQ(clock.run_posted(), 0u);
    EXPECT_EQ(callbacks.load(), 0);
    EXPECT_EQ(runner.running(), 0u);
}

TEST(RunInBackground, StoppingOneTaskLeavesTheOthers) {
    ManualClock clock;
    QueuedRunner runner;
    int first = 0, second = 0;
    std::stop_source one = run_in_background(
        runner, clock, [] { return 1; }, [&](int) { ++first; }, [&](std::exception_ptr) { ++first; });
    (void)run_in_background(
        runner, clock, [] { return 2; }, [&](int v) { second += v; }, [&](std::exception_ptr) {});
    runner.run_next();
    runner.run_next();
    // Stopped after its result was posted but before the UI thread's turn: still dropped.
    one.request_stop();
    clock.run_posted();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

TEST(RunInBackground, TheTaskSeesItsOwnStopToken) {
    ManualClock clock;
    QueuedRunner runner;
    bool possible = false, stopped_before = true;
    std::stop_source source = run_in_background(
        runner, clock,
        [&] {
            possible = current_stop_token().stop_possible();
            stopped_before = current_stop_token().stop_requested();
        },
        [] {}, [](std::exception_ptr) {});
    runner.run_next();
    EXPECT_TRUE(possible);
    EXPECT_FALSE(stopped_before);
    EXPECT_FALSE(current_stop_token().stop_possible()) << "the token leaked out of the task";
}

// Work that a newer start supersedes is stopped, not only silenced: the older task, waiting on its
// gate, ends on the stop while the newer one runs on and answers.
TEST(TaskStops, StoppingSupersededWorkEndsItsTaskAndKeepsTheNewerOne) {
    ManualClock clock;
    ThreadRunner runner;
    TaskStops older_work;
    Gate never_opened, newer_gate;
    std::atomic<bool> older_started{false}, older_ended{false}, older_stopped{false};
    Outcome older, newer;
    older_work.keep(run_in_background(
        runner, clock,
        [&] {
            older_started = true;
            older_stopped = !never_opened.wait(current_stop_token());
            older_ended = true;
            return 1;
        },
        [&](int) { ++older.successes; }, [&](std::exception_ptr) { ++older.errors; }));
    EXPECT_EQ(older_work.size(), 1u);
    test::spin_until([&] { return older_started.load(); }, "the older task to start");

    older_work.stop_all();
    TaskStops newer_work;
    newer_work.keep(run_in_background(
        runner, clock, [&] { return newer_gate.wait(current_stop_token()) ? 2 : 0; },
        [&](int v) { newer.successes += v; }, [&](std::exception_ptr) { ++newer.errors; }));
    test::spin_until([&] { return older_ended.load(); }, "the superseded task to end on its stop");
    EXPECT_TRUE(older_stopped.load()) << "the older task ran to its end instead of stopping";
    EXPECT_EQ(older_work.size(), 0u);

    newer_gate.open();
    test::spin_until([&] { return runner.running() == 0; }, "the newer task to finish");
    clock.run_posted();
    EXPECT_EQ(older.successes + older.errors, 0);
    EXPECT_EQ(newer.successes, 2);
    EXPECT_EQ(newer.errors, 0);
}

TEST(ThreadRunner, ShutdownWaitsForATaskThatIgnoresTheStopAndRefusesNewWork) {
    ManualClock clock;
    std::atomic<bool> stubborn_done{false}, polite_stopped{false}, late_ran{false};
    Gate never_opened;
    std::atomic<int> started{0};
    auto runner = std::make_unique<ThreadRunner>();
    (void)runner->start([&] {
        ++started;
        // Ignores the stop: finishes its work whatever happens.
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
        test::spin_until([] { return current_stop_token().stop_requested(); }, "the runner's stop");
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        stubborn_done = true;
    });
    (void)runner->start([&] {
        ++started;
        polite_stopped = !never_opened.wait(current_stop_token());
    });
    test::spin_until([&] { return started.load() >= 2; }, "both tasks to start");
    runner->shutdown();
    EXPECT_TRUE(stubborn_done.load());
    EXPECT_TRUE(polite_stopped.load());

    std::stop_source late = runner->start([&] { late_ran = true; });
    EXPECT_TRUE(late.stop_requested());
    runner.reset();
    EXPECT_FALSE(late_ran.load());
}

TEST(ThreadRunner, TasksOneAfterAnotherReuseOneThreadAndTasksAtOnceNeverWaitForEachOther) {
    ThreadRunner runner;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> done{false};
        (void)runner.start([&] {
            threads.insert(std::this_thread::get_id());
            done = true;
        });
        test::spin_until([&] { return done && runner.idle_threads() > 0; }, "the task's thread to be idle");
    }
    EXPECT_EQ(threads.size(), 1u) << "a finished task's thread takes the next one";

    // Each waits until all four run: a task queued behind another would never start.
    constexpr int AT_ONCE = 4;
    std::atomic<int> started{0}, met{0};
    for (int i = 0; i < AT_ONCE; ++i)
        (void)runner.start([&] {
            ++started;
            test::spin_until([&] { return started.load() >= AT_ONCE; }, "every task to start");
            if (started.load() == AT_ONCE) ++met;
        });
    test::spin_until([&] { return runner.idle_threads() >= AT_ONCE; }, "every thread to be idle");
    EXPECT_EQ(met.load(), AT_ONCE);
    EXPECT_EQ(runner.thread_count(), static_cast<size_t>(AT_ONCE)) << "the idle one was reused, three were added";
}

}  // namespace
}  // namespace zbl
