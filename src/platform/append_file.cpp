#include "platform/append_file.hpp"

#include <mutex>

namespace zbl {

namespace {

std::mutex hook_mutex;
AppendHook& installed_hook() {
    static AppendHook hook;
    return hook;
}

}  // namespace

void set_append_hook(AppendHook hook) {
    std::lock_guard lock(hook_mutex);
    installed_hook() = std::move(hook);
}

namespace detail {

std::error_code append_hook(AppendStep step, const std::filesystem::path& path) {
    AppendHook hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = installed_hook();
    }
    return hook ? hook(step, path) : std::error_code();
}

}  // namespace detail

}  // namespace zbl
