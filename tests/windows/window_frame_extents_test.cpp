// The frame the main window gets, known before it is shown: it matches a real overlapped window's
// outer rectangle around its client area.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/window_frame.hpp"

namespace zbl {
namespace {

TEST(StandardWindowFrame, IsTheFrameOfARealOverlappedWindow) {
    const auto frame = standard_window_frame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_GT(frame->top, frame->bottom) << "the caption sits on top";
    EXPECT_GT(frame->left, 0);

    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"ZblFrameExtentsTest";
    RegisterClassW(&cls);
    HWND window = CreateWindowExW(0, cls.lpszClassName, L"frame", WS_OVERLAPPEDWINDOW, 50, 40, 400, 300, nullptr,
                                  nullptr, cls.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x - outer.left, frame->left);
    EXPECT_EQ(origin.y - outer.top, frame->top);
    EXPECT_EQ(outer.right - origin.x - client.right, frame->right);
    EXPECT_EQ(outer.bottom - origin.y - client.bottom, frame->bottom);
    DestroyWindow(window);
}

}  // namespace
}  // namespace zbl
