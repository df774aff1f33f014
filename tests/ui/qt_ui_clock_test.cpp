/*
 * Tests the Qt clock on a real event loop: posts from other threads, one-shot and repeating
 * timers, cancelling, and destruction with work pending. Callbacks run only while a test turns the
 * loop, so each test schedules first, then pumps and checks what ran. The local run_until returns
 * silently at its time bound, which is why the checks after it decide the result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "ui/qt_app.hpp"
#include "ui/qt_ui_clock.hpp"

namespace zbl::ui {
namespace {

// Runs the event loop until `done` or a generous bound; the bound only keeps a broken clock
// from hanging the suite, it is never what a test asserts.
template <typename Done>
void run_until(Done done) {
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

TEST(QtUiClock, PostFromOtherThreadsRunsOnTheUiThreadInOrder) {
    QtUiClock clock;
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> seen;  // UI thread only
    bool all_on_ui = true;
    std::vector<std::thread> workers;
    constexpr int THREADS = 4, EACH = 50;
    // Each value carries its thread and its position: thread 2's post 7 is 2007, and 2007 / 1000
    // gives 2, 2007 % 1000 gives 7. This holds while EACH is at most 1000.
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i)
                clock.post([&, v = t * 1000 + i] {
                    all_on_ui = all_on_ui && std::this_thread::get_id() == ui_thread;
                    seen.push_back(v);
                });
        });
    }
    // Joining first means that all 200 posts are made before the loop turns, so an empty `seen`
    // shows that post() only queues.
    for (auto& w : workers) w.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs before the loop turns";
    run_until([&] { return seen.size() == THREADS * EACH; });
    ASSERT_EQ(seen.size(), static_cast<size_t>(THREADS * EACH));
    EXPECT_TRUE(all_on_ui);
    // Each thread's posts keep their order.
    for (int t = 0; t < THREADS; ++t) {
        int last = -1;
        for (int v : seen)
            if (v / 1000 == t) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
    }
}

TEST(QtUiClock, OneShotFiresOnceAfterItsDelay) {
    QtUiClock clock;
    int fired = 0;
    clock.call_later(0.2, [&] { ++fired; });
    EXPECT_EQ(clock.active_timers(), 1u);
    test::process_events();
    EXPECT_EQ(fired, 0) << "not before its delay";
    run_until([&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.active_timers(), 0u);
    // Further turns would expose a second firing.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
    EXPECT_EQ(fired, 1);
}

TEST(QtUiClock, RepeatingTimerCountsUntilCancelledInsideItsCallback) {
    QtUiClock clock;
    int ticks = 0;
    // Declared before the call so that the callback can capture it by reference and read the id
    // assigned once call_every has returned.
    UiClock::TimerId id = 0;
    id = clock.call_every(0.005, [&] {
        if (++ticks == 5) clock.cancel(id);
    });
    run_until([&] { return ticks >= 5; });
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(clock.active_timers(), 0u);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_EQ(ticks, 5) << "no tick after the cancel";
}

TEST(QtUiClock, CancelBeforeFiringAndUnknownIds) {
    QtUiClock clock;
    int fired = 0;
    const auto once = clock.call_later(0.01, [&] { ++fired; });
    const auto every = clock.call_every(0.01, [&] { ++fired; });
    clock.cancel(once);
    clock.cancel(every);
    // Cancelling an id twice, or one never handed out, must do no harm.
    clock.cancel(once);
    clock.cancel(987654);
    int marker = 0;
    // The marker is due at 0.05 s, well after the 0.01 s of the two cancelled timers, so once it
    // has run they would have had their chance to fire.
    clock.call_later(0.05, [&] { marker = 1; });
    run_until([&] { return marker == 1; });
    EXPECT_EQ(fired, 0);
}

TEST(QtUiClock, NothingIsDeliveredAfterTheClockIsGone) {
    int fired = 0;
    {
        // The inner scope destroys the clock with a post and two timers outstanding, while `fired`
        // lives on to record a late delivery.
        QtUiClock clock;
        clock.post([&] { ++fired; });
        clock.call_later(0.0, [&] { ++fired; });
        clock.call_every(0.001, [&] { ++fired; });
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace zbl::ui
