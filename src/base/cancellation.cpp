#include "base/cancellation.hpp"

#include <utility>

namespace zbl {

namespace {
// A plain pointer to the token of the innermost scope. A thread_local with a destructor (the token
// itself) is destroyed by MinGW's runtime at thread exit after the thread's emulated TLS block may
// already be freed: every ended worker thread then read and freed through freed memory.
thread_local const std::stop_token* current_token = nullptr;
}  // namespace

std::stop_token current_stop_token() { return current_token ? *current_token : std::stop_token(); }

StopTokenScope::StopTokenScope(std::stop_token token)
    : token_(std::move(token)), previous_(std::exchange(current_token, &token_)) {}

StopTokenScope::~StopTokenScope() { current_token = previous_; }

}  // namespace zbl
