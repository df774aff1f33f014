#pragma once
// Gives the main window its classic frame back on Windows. Some graphics drivers leave a window
// that was switched out of full screen without caption buttons (a popup style); the frame step
// forces the overlapped style again and re-applies the frame. Elsewhere there is nothing to do.

#include <cstdint>
#include <string>

namespace zbl {

// The Win32 style bits involved (their documented values), usable on every system.
inline constexpr std::uint32_t FRAME_STYLE_OVERLAPPED = 0x00CF0000u;  // caption, menu, sizing, min/max
inline constexpr std::uint32_t FRAME_STYLE_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t FRAME_STYLE_POPUP = 0x80000000u;
// SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW.
inline constexpr std::uint32_t FRAME_POS_FLAGS = 0x0066u;

// The framed style: the overlapped bits and visible added, popup removed, every other bit kept.
constexpr std::uint32_t framed_window_style(std::uint32_t style) {
    return (style | FRAME_STYLE_OVERLAPPED | FRAME_STYLE_VISIBLE) & ~FRAME_STYLE_POPUP;
}

// Whether this system has the frame step (Windows only).
bool has_window_frame_fix();

// Finds the top-level window whose title is exactly `title` (UTF-8), writes the framed style,
// keeps its position and z-order, gives it a client area of `width` x `height` pixels (the outer
// size adds the frame as the system counts it for that style) and shows it. Returns false,
// changing nothing, when the title is empty, no such window exists or the system has no frame step.
bool force_window_frame(const std::string& title, int width, int height);

}  // namespace zbl
