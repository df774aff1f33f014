#include <windows.h>

#include "base/win_text.hpp"
#include "platform/window_fix.hpp"

namespace zbl {

static_assert(FRAME_STYLE_OVERLAPPED == WS_OVERLAPPEDWINDOW);
static_assert(FRAME_STYLE_VISIBLE == WS_VISIBLE);
static_assert(FRAME_STYLE_POPUP == WS_POPUP);
static_assert(FRAME_POS_FLAGS == (SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW));

bool has_window_frame_fix() { return true; }

bool force_window_frame(const std::string& title, int width, int height) {
    if (title.empty()) return false;
    HWND window = FindWindowW(nullptr, win::widen(title).c_str());
    if (!window) return false;
    // The style is a 32-bit value whatever the width of LONG_PTR.
    const auto style = static_cast<std::uint32_t>(GetWindowLongW(window, GWL_STYLE));
    const std::uint32_t framed = framed_window_style(style);
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(framed));
    // The outer size around that client area with the new frame, as the system counts it.
    RECT outer{0, 0, width, height};
    const auto ex_style = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    if (!AdjustWindowRectEx(&outer, framed, GetMenu(window) != nullptr, ex_style)) outer = RECT{0, 0, width, height};
    return SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, FRAME_POS_FLAGS) !=
           0;
}

}  // namespace zbl
