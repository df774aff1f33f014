#pragma once
// How the core reaches the UI thread: a clock that runs callbacks there (next frame, once after a
// delay, repeatedly). Qt implements it on QTimer in the UI layer; tests drive one by hand
// (tests/support/manual_clock.hpp). Every implementation passes tests/support/ui_clock_contract.hpp.
// It tells no time: the time of day is the WallClock's (base/wall_clock.hpp), the one wall clock.
//
// Thread rules: `post` may be called from any thread; everything else, and every callback, runs on
// the UI thread only.

#include <cstdint>
#include <functional>

namespace zbl {

class UiClock {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~UiClock() = default;
    // Any thread: runs `fn` on the UI thread on a later turn of the loop, never inside the caller.
    // Posted callbacks run in the order they were posted.
    virtual void post(Callback fn) = 0;
    // UI thread only: `fn` once after `delay_sec`, or every `interval_sec` until cancelled.
    virtual TimerId call_later(double delay_sec, Callback fn) = 0;
    virtual TimerId call_every(double interval_sec, Callback fn) = 0;
    // UI thread only, also from inside a timer's own callback. Cancelling an unknown or finished
    // timer does nothing.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace zbl
