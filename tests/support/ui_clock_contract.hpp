#pragma once
// The behaviour every UiClock must show, as a value-parameterised GoogleTest suite. Include this
// header in exactly one source file of a test program, write a harness for the clock and
// instantiate the suite with a factory:
//
//     class MyHarness : public zbl::test::UiClockHarness { ... };
//     INSTANTIATE_TEST_SUITE_P(MyClock, UiClockContract,
//         ::testing::Values(zbl::test::UiClockHarnessFactory([] {
//             return std::unique_ptr<zbl::test::UiClockHarness>(new MyHarness);
//         })));
//
// The test body runs on the clock's UI thread. A harness for a real event loop lets real time pass
// in `run_for`; the suite then checks order and lower bounds only, never an upper time limit.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "async/ui_clock.hpp"

namespace zbl::test {

class UiClockHarness {
public:
    virtual ~UiClockHarness() = default;
    virtual UiClock& clock() = 0;
    // The harness's time in seconds: the hand clock's, or a steady clock's for a real loop.
    virtual double now() = 0;
    // Lets `seconds` of the clock's time pass on this thread, running due timers and posted calls.
    virtual void run_for(double seconds) = 0;
    // Runs the loop until `done()` holds; false after a generous bound (the suite then fails).
    virtual bool run_until(const std::function<bool()>& done) = 0;
    // True when the clock's time moves only in `run_for`, so tick counts are exact.
    virtual bool exact() const = 0;
};

// Makes a fresh harness for each test. Printed as "harness": the test names (and CTest's, which
// carry the printed parameter) stay the same from build to build.
class UiClockHarnessFactory {
public:
    template <typename Make>
    explicit UiClockHarnessFactory(Make make) : make_(std::move(make)) {}
    std::unique_ptr<UiClockHarness> operator()() const { return make_(); }
    friend void PrintTo(const UiClockHarnessFactory&, std::ostream* out) { *out << "harness"; }

private:
    std::function<std::unique_ptr<UiClockHarness>()> make_;
};

class UiClockContract : public ::testing::TestWithParam<UiClockHarnessFactory> {
protected:
    void SetUp() override { harness_ = GetParam()(); }
    UiClock& clock() { return harness_->clock(); }

    std::unique_ptr<UiClockHarness> harness_;
};

TEST_P(UiClockContract, PostFromAnotherThreadRunsOnTheUiThreadInOrder) {
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> off_thread{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            clock().post([&, i] {
                if (std::this_thread::get_id() != ui_thread) off_thread = true;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(harness_->run_until([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(off_thread.load());
}

TEST_P(UiClockContract, PostFromACallbackRunsAfterIt) {
    std::vector<std::string> events;
    clock().post([&] {
        clock().post([&] { events.push_back("inner"); });
        events.push_back("outer done");
    });
    ASSERT_TRUE(harness_->run_until([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"outer done", "inner"}));
}

TEST_P(UiClockContract, OneShotFiresOnceAfterItsDelay) {
    int fired = 0;
    clock().call_later(0.4, [&] { ++fired; });
    harness_->run_for(0.15);
    EXPECT_EQ(fired, 0) << "a one-shot fired long before its delay";
    harness_->run_for(0.6);
    EXPECT_EQ(fired, 1);
    harness_->run_for(0.5);
    EXPECT_EQ(fired, 1) << "a one-shot fired twice";
}

TEST_P(UiClockContract, RepeatingTimerKeepsItsCadence) {
    std::vector<double> at;
    const double start = harness_->now();
    const UiClock::TimerId id = clock().call_every(0.2, [&] { at.push_back(harness_->now() - start); });
    harness_->run_for(1.05);
    clock().cancel(id);
    if (harness_->exact()) {
        ASSERT_EQ(at.size(), 5u);
    } else {
        ASSERT_GE(at.size(), 2u);
        ASSERT_LE(at.size(), 6u);
    }
    // The n-th tick never comes before n intervals (a coarse timer may be a few percent early).
    for (size_t n = 0; n < at.size(); ++n) EXPECT_GE(at[n], 0.2 * static_cast<double>(n + 1) * 0.9) << "tick " << n;
    const size_t ticks = at.size();
    harness_->run_for(0.5);
    EXPECT_EQ(at.size(), ticks) << "a cancelled timer went on";
}

TEST_P(UiClockContract, CancelInsideACallback) {
    int repeating = 0, victim = 0;
    UiClock::TimerId self = 0;
    self = clock().call_every(0.1, [&] {
        if (++repeating == 2) clock().cancel(self);
    });
    const UiClock::TimerId other = clock().call_later(0.5, [&] { ++victim; });
    clock().call_later(0.25, [&] { clock().cancel(other); });
    clock().cancel(987654321);  // unknown: nothing happens
    harness_->run_for(1.0);
    EXPECT_EQ(repeating, 2);
    EXPECT_EQ(victim, 0);
}

TEST_P(UiClockContract, CancelAFinishedOneShotDoesNothing) {
    int fired = 0, later = 0;
    const UiClock::TimerId done = clock().call_later(0.05, [&] { ++fired; });
    harness_->run_for(0.3);
    ASSERT_EQ(fired, 1);
    clock().cancel(done);
    clock().call_later(0.05, [&] { ++later; });
    harness_->run_for(0.3);
    EXPECT_EQ(later, 1);
}

}  // namespace zbl::test
