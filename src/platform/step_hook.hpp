#pragma once
// A test hook over the steps of one kind of file write, shared by the writers of this layer.

#include <mutex>
#include <system_error>

namespace zbl::detail {

// Holds the installed hook; a step takes a copy under the lock, so setting a hook while a write
// runs never tears it.
template <typename Hook>
class StepHook {
public:
    void set(Hook hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }
    template <typename Step, typename Path>
    std::error_code verdict(Step step, const Path& path) const {
        Hook hook;
        {
            std::lock_guard lock(mutex_);
            hook = hook_;
        }
        return hook ? hook(step, path) : std::error_code();
    }

private:
    mutable std::mutex mutex_;
    Hook hook_;
};

}  // namespace zbl::detail
