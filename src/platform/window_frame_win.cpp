#include "platform/window_frame.hpp"

#include <windows.h>

namespace zbl {

std::optional<FrameExtents> standard_window_frame() {
    // The outer rectangle of an empty client area at the origin: its offsets are the frame.
    RECT rect{0, 0, 0, 0};
    if (!AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0)) return std::nullopt;
    return FrameExtents{static_cast<int>(-rect.left), static_cast<int>(-rect.top), static_cast<int>(rect.right),
                        static_cast<int>(rect.bottom)};
}

}  // namespace zbl
