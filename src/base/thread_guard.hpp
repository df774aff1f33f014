#pragma once
// Work that must never run on one thread, the UI thread: a store's flushed write or a keyring call
// there would freeze the window. As the API client does with requests, a guarded call made on the
// forbidden thread is refused loudly: a console line, a count, and std::logic_error.
//
// Thread rules: every function may be called from any thread.

#include <atomic>
#include <cstddef>
#include <string_view>
#include <thread>

namespace zbl {

class ThreadGuard {
public:
    // From then on `check` refuses on the calling thread.
    void forbid_this_thread() { forbidden_ = std::this_thread::get_id(); }
    // Throws std::logic_error naming `what` when called on the forbidden thread.
    void check(std::string_view what) const;

private:
    std::atomic<std::thread::id> forbidden_{};
};

// Refusals in this process so far; a test asserts none happened, also where a caller swallowed
// the failure.
size_t thread_guard_refusals();

}  // namespace zbl
