#pragma once
// The message a failure carries, for texts shown or written where the failure itself is not kept.

#include <exception>
#include <string>
#include <string_view>

namespace zbl {

// what() of the failure `failure` holds; `otherwise` when it holds none or no std::exception.
std::string exception_text(const std::exception_ptr& failure, std::string_view otherwise = {});

}  // namespace zbl
