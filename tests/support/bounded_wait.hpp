#pragma once
// Waiting on a condition that other threads make true, with a bound: a broken build fails the
// test with a clear message instead of hanging the suite.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace zbl::test {

// Generous: a working build is far inside it even under a sanitizer on a loaded machine.
inline constexpr std::chrono::seconds WAIT_BOUND{60};

// Yields until `done()` holds. False, with a test failure that names `what`, once `bound` passed.
// Any thread.
template <typename Condition>
bool spin_until(Condition&& done, std::string_view what, std::chrono::milliseconds bound = WAIT_BOUND) {
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= limit) {
            ADD_FAILURE() << "gave up waiting after " << bound.count() << " ms: " << what;
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace zbl::test
