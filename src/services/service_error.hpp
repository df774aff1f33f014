#pragma once
// A failure of the match services that is not an API failure; its message is Czech, for the user.

#include <stdexcept>
#include <string>

namespace zbl {

class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zbl
