#include "models/json_fields.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

TEST(SameId, NumbersAndNumericTextsAreOneIdAndNullIsNone) {
    struct Case {
        Json a;
        Json b;
        bool same;
    };
    const Case cases[] = {
        {17, 17, true},
        {17, "17", true},
        {"17", 17.0, true},
        {" 17 ", 17, true},
        {"abc", "abc", true},  // not numbers, but equal as they are
        {17, 18, false},
        {17, "17.5", false},
        {17, "x17", false},
        {17, true, false},  // a truth value is no number
        {17, Json::array({17}), false},
        {17, nullptr, false},
        {nullptr, nullptr, false},
        {Json::object(), Json::object(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_id(c.a, c.b), c.same) << c.a.dump() << " vs " << c.b.dump();
        EXPECT_EQ(same_id(c.b, c.a), c.same) << c.b.dump() << " vs " << c.a.dump();
    }
}

}  // namespace
}  // namespace zbl
