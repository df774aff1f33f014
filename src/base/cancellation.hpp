#pragma once
// Stop requests for blocking work. A background runner installs the task's stop token on the
// worker thread for the task's duration; long blocking calls below (HTTP transfers) poll
// `current_stop_token()` and give up soon after a stop is requested.

#include <stop_token>

namespace zbl {

// The stop token of the task running on this thread; a token that never stops when none is set.
std::stop_token current_stop_token();

// Installs `token` as this thread's current stop token until destroyed (restores the previous);
// scopes nest on one thread, innermost last.
class StopTokenScope {
public:
    explicit StopTokenScope(std::stop_token token);
    ~StopTokenScope();
    StopTokenScope(const StopTokenScope&) = delete;
    StopTokenScope& operator=(const StopTokenScope&) = delete;

private:
    std::stop_token token_;
    const std::stop_token* previous_;
};

}  // namespace zbl
