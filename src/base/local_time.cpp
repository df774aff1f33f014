#include "base/local_time.hpp"

namespace zbl {

std::tm local_tm(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}

}  // namespace zbl
