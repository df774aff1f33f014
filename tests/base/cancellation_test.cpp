#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/cancellation.hpp"

namespace zbl {
namespace {

TEST(StopTokenScope, NestsAndRestoresTheOuterToken) {
    EXPECT_FALSE(current_stop_token().stop_possible()) << "no scope: a token that never stops";
    std::stop_source outer, inner;
    {
        StopTokenScope a(outer.get_token());
        {
            StopTokenScope b(inner.get_token());
            inner.request_stop();
            EXPECT_TRUE(current_stop_token().stop_requested());
        }
        EXPECT_TRUE(current_stop_token().stop_possible());
        EXPECT_FALSE(current_stop_token().stop_requested()) << "the outer token again";
        outer.request_stop();
        EXPECT_TRUE(current_stop_token().stop_requested());
    }
    EXPECT_FALSE(current_stop_token().stop_possible());
}

// Worker threads that ran under a scope come and go all day; their end must leave nothing of
// the token behind (on Windows a token kept per thread was destroyed from freed memory).
TEST(StopTokenScope, ManyThreadsThatHeldATokenEnd) {
    for (int round = 0; round < 50; ++round) {
        std::stop_source stop;
        std::vector<std::thread> threads;
        std::vector<char> saw_stop(8, 0);
        stop.request_stop();
        for (size_t i = 0; i < saw_stop.size(); ++i)
            threads.emplace_back([&, i] {
                StopTokenScope scope(stop.get_token());
                saw_stop[i] = current_stop_token().stop_requested();
            });
        for (auto& t : threads) t.join();
        for (char seen : saw_stop) ASSERT_TRUE(seen) << "round " << round;
        EXPECT_FALSE(current_stop_token().stop_possible()) << "another thread's token leaked here";
    }
}

}  // namespace
}  // namespace zbl
