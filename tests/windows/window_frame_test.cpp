// The frame step on a real Win32 window (run under Wine): a popup window found by its exact title
// gets the overlapped style, stays where it was, and ends visible with the asked client area.
#include <gtest/gtest.h>
#include <windows.h>

#include "base/win_text.hpp"
#include "platform/window_fix.hpp"

namespace zbl {
namespace {

const std::string TITLE = "Lumora by Tavrix- ZBL propojení";

// A hidden popup window of its own class, destroyed with the fixture.
class PopupWindow : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW cls{};
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"ZblFrameTest";
        RegisterClassW(&cls);
        window_ = CreateWindowExW(0, cls.lpszClassName, win::widen(TITLE).c_str(), WS_POPUP | WS_CLIPCHILDREN, 40, 30,
                                  300, 200, nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) DestroyWindow(window_);
    }
    DWORD style() const { return static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)); }

    HWND window_ = nullptr;
};

TEST_F(PopupWindow, GetsTheOverlappedFrameAroundTheAskedClientArea) {
    ASSERT_TRUE(has_window_frame_fix());
    ASSERT_TRUE(style() & WS_POPUP);
    ASSERT_FALSE(style() & WS_VISIBLE);
    RECT before{};
    GetWindowRect(window_, &before);

    // A client area that fits with its frame on any screen: the system keeps a window within
    // the screen's size (the display-less driver's screen is small).
    ASSERT_TRUE(force_window_frame(TITLE, 400, 300));

    const DWORD now = style();
    EXPECT_FALSE(now & WS_POPUP);
    EXPECT_EQ(now & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_TRUE(now & WS_VISIBLE);
    EXPECT_TRUE(now & WS_CLIPCHILDREN) << "other bits stay";
    EXPECT_TRUE(IsWindowVisible(window_));
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    RECT after{};
    GetWindowRect(window_, &after);
    RECT framed{0, 0, 400, 300};
    ASSERT_TRUE(AdjustWindowRectEx(&framed, now, FALSE, 0));
    EXPECT_EQ(after.right - after.left, framed.right - framed.left) << "the client area and the system's frame";
    EXPECT_EQ(after.bottom - after.top, framed.bottom - framed.top);
    EXPECT_GT(after.bottom - after.top, 300) << "a caption above the client area";
    EXPECT_EQ(after.left, before.left) << "the position is kept";
    EXPECT_EQ(after.top, before.top);
}

TEST_F(PopupWindow, AnotherTitleFindsNothingAndChangesNothing) {
    const DWORD before = style();
    EXPECT_FALSE(force_window_frame(TITLE + " (jiné okno)", 720, 780));
    EXPECT_FALSE(force_window_frame("", 720, 780));
    EXPECT_EQ(style(), before);
    EXPECT_FALSE(IsWindowVisible(window_));
}

}  // namespace
}  // namespace zbl
