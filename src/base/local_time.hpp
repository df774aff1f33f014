#pragma once
// The local wall clock broken down, the same way on every system.

#include <ctime>

namespace zbl {

std::tm local_tm(std::time_t when);

}  // namespace zbl
