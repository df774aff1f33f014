#pragma once
// A Windows handle closed with the object; for the platform layer's own sources. Both null and
// INVALID_HANDLE_VALUE mean "no handle", as Win32 functions return one or the other.

#include <windows.h>

namespace zbl::detail {

class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~UniqueHandle() {
        if (valid()) CloseHandle(handle_);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    HANDLE get() const { return handle_; }
    // Hands the handle over; this object then closes nothing.
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace zbl::detail
