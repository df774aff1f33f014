#pragma once
// The frame the system puts around the main window (caption, system menu, sizing frame, minimise
// and maximise boxes), for fitting the whole window, frame included, into a small screen before
// the window manager has told it.

#include <optional>

namespace zbl {

struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return left + right; }
    int height() const { return top + bottom; }
};

// In pixels of the system's DPI. Known before the window is shown on Windows; absent elsewhere,
// where a window manager tells the frame only once the window is mapped.
std::optional<FrameExtents> standard_window_frame();

}  // namespace zbl
