#pragma once
// The local wall clock broken down, the same way on every system.

#include <ctime>
#include <optional>
#include <string>

namespace zbl {

std::tm local_tm(std::time_t when);

// The time of day of a broken-down time as HH:MM:SS.
std::string time_of_day_text(const std::tm& local);

// Seconds since the epoch of a local date and time (month 1-12); whether daylight saving applies is
// left to the system's rules. None when the system cannot represent it.
std::optional<double> local_to_epoch(int year, int month, int day, int hour, int minute, int second = 0);

}  // namespace zbl
