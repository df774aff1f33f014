#include "api/cookie_jar.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

std::string cookie(const std::string& name, const std::string& value, const std::string& path = "/api/v1/auth") {
    return "#HttpOnly_127.0.0.1\tFALSE\t" + path + "\tFALSE\t0\t" + name + "\t" + value;
}

TEST(CookieJar, ParallelTransfersDoNotUndoEachOther) {
    CookieJar jar;
    jar.merge(jar.snapshot(), {cookie("zbl_refresh", "r1"), cookie("lang", "cs", "/")});

    // Two transfers start from the same jar; one renews the refresh cookie, the other drops "lang".
    auto first = jar.snapshot();
    auto second = jar.snapshot();
    jar.merge(first, {cookie("zbl_refresh", "r2"), cookie("lang", "cs", "/")});
    jar.merge(second, {cookie("zbl_refresh", "r1")});

    EXPECT_EQ(jar.snapshot().lines, std::vector<std::string>{cookie("zbl_refresh", "r2")});
}

TEST(CookieJar, TransferDropsOnlyTheValueItSaw) {
    CookieJar jar;
    jar.merge(jar.snapshot(), {cookie("zbl_refresh", "r1")});
    auto stale = jar.snapshot();
    jar.merge(jar.snapshot(), {cookie("zbl_refresh", "r2")});  // renewed meanwhile
    jar.merge(stale, {});                                      // the older transfer saw r1 expire
    EXPECT_EQ(jar.snapshot().lines, std::vector<std::string>{cookie("zbl_refresh", "r2")});
}

TEST(CookieJar, ChangesOfATransferStartedBeforeClearAreDiscarded) {
    CookieJar jar;
    auto before = jar.snapshot();
    jar.clear();  // logout while a login was in flight
    jar.merge(before, {cookie("zbl_refresh", "late")});
    EXPECT_TRUE(jar.empty());
}

}  // namespace
}  // namespace zbl
