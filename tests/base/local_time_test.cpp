#include "base/local_time.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

TEST(LocalTime, TimeOfDayIsTwoDigitsEach) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    const Case cases[] = {{7, 3, 9, "07:03:09"}, {0, 0, 0, "00:00:00"}, {23, 59, 60, "23:59:60"}};  // a leap second
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(time_of_day_text(t), c.text);
    }
}

TEST(LocalTime, LocalToEpochIsTheInverseOfLocalTm) {
    struct Case {
        int year, month, day, hour, minute;
    };
    // Midnight, a leap day, the last minute of a year, summer and winter time.
    const std::vector<Case> cases = {
        {2026, 1, 1, 0, 0}, {2024, 2, 29, 18, 30}, {2026, 12, 31, 23, 59}, {2026, 7, 15, 12, 0}, {1970, 1, 2, 0, 0},
    };
    for (const auto& c : cases) {
        const auto when = local_to_epoch(c.year, c.month, c.day, c.hour, c.minute);
        ASSERT_TRUE(when) << c.year << "-" << c.month << "-" << c.day;
        const std::tm back = local_tm(static_cast<std::time_t>(*when));
        EXPECT_EQ(back.tm_year + 1900, c.year);
        EXPECT_EQ(back.tm_mon + 1, c.month);
        EXPECT_EQ(back.tm_mday, c.day);
        EXPECT_EQ(back.tm_hour, c.hour);
        EXPECT_EQ(back.tm_min, c.minute);
    }
    // One local day later is one day of seconds later, away from a clock change.
    EXPECT_EQ(*local_to_epoch(2026, 5, 2, 10, 0) - *local_to_epoch(2026, 5, 1, 10, 0), 86'400.0);
}

}  // namespace
}  // namespace zbl
