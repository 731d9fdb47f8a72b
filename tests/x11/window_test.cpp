// The layer's message loop, on a real X server (CTest runs this binary
// under an Xvfb of its own).

#include <chrono>
#include <vector>

// Before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "platform/platform.h"

#include <X11/Xlib.h>

namespace {

std::vector<UINT> received;
std::vector<std::uintptr_t> timerIds;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back(message);
    if (message == WM_TIMER) {
        timerIds.push_back(wParam);
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(42);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class MessageLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = recordingProc;
        windowClass.lpszClassName = "velmora-test";
        RegisterClassA(&windowClass);
    }
    void SetUp() override
    {
        received.clear();
        timerIds.clear();
        window = CreateWindowExA(0, "velmora-test", "", 0, 0, 0, 40, 30, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(window, 0u);
        ASSERT_EQ(received, std::vector<UINT>{WM_CREATE});
        received.clear();
    }
    void TearDown() override
    {
        // Leave no window behind for the next test.
        if (window) {
            Display* other = XOpenDisplay(nullptr);
            XDestroyWindow(other, window);
            XCloseDisplay(other);
            MSG message;
            while (GetMessageA(&message, 0, 0, 0) > 0) {
                DispatchMessageA(&message);
            }
        }
    }
    // Fetches and dispatches one message; returns what GetMessageA did.
    BOOL pump(MSG* message)
    {
        const BOOL fetched = GetMessageA(message, 0, 0, 0);
        if (fetched > 0) {
            DispatchMessageA(message);
        }
        return fetched;
    }

    HWND window = 0;
};

TEST_F(MessageLoop, InvalidationsBeforeTheLoopGiveOnePaint)
{
    for (int i = 0; i < 5; ++i) {
        InvalidateRect(window, nullptr, FALSE);
    }
    // A timer well after the paint is what comes next once it is done.
    SetTimer(window, 9, 30, nullptr);
    MSG message;
    ASSERT_EQ(pump(&message), 1);
    EXPECT_EQ(message.message, WM_PAINT);
    ASSERT_EQ(pump(&message), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wParam, 9u);
    KillTimer(window, 9);
}

TEST_F(MessageLoop, TimersComeInTheOrderTheyFallDue)
{
    SetTimer(window, 1, 20, nullptr);
    SetTimer(window, 2, 45, nullptr);
    const auto start = std::chrono::steady_clock::now();
    MSG message;
    while (timerIds.size() < 7) {
        ASSERT_EQ(pump(&message), 1);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    KillTimer(window, 1);
    KillTimer(window, 2);
    // Due at 20, 40, 45, 60, 80, 90 and 100 ms: in that order, however late
    // the loop comes round.
    EXPECT_EQ(timerIds, (std::vector<std::uintptr_t>{1, 1, 2, 1, 1, 2, 1}));
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
}

TEST_F(MessageLoop, KilledTimerSendsNoMore)
{
    SetTimer(window, 3, 5, nullptr);
    MSG message;
    ASSERT_EQ(pump(&message), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_TRUE(KillTimer(window, 3));
    EXPECT_FALSE(KillTimer(window, 3));
    // Nothing else is due: the next message is the window going away.
    Display* other = XOpenDisplay(nullptr);
    XDestroyWindow(other, window);
    XCloseDisplay(other);
    ASSERT_EQ(pump(&message), 1);
    EXPECT_EQ(message.message, WM_DESTROY);
    window = 0;
    EXPECT_EQ(timerIds.size(), 1u);
}

TEST_F(MessageLoop, QuitComesFirstWithItsCode)
{
    InvalidateRect(window, nullptr, FALSE);
    SetTimer(window, 4, 1, nullptr);
    PostQuitMessage(7);
    MSG message;
    EXPECT_EQ(GetMessageA(&message, 0, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    KillTimer(window, 4);
}

TEST_F(MessageLoop, DestroyedFromOutsideEndsTheLoop)
{
    SetTimer(window, 5, 15, nullptr);
    Display* other = XOpenDisplay(nullptr);
    XDestroyWindow(other, window);
    XCloseDisplay(other);
    MSG message;
    BOOL fetched;
    while ((fetched = pump(&message)) > 0) {
    }
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(message.wParam, 42u);
    EXPECT_EQ(received.back(), WM_DESTROY);
    window = 0;
    // The window and its timer are gone: nothing could arrive any more.
    EXPECT_EQ(GetMessageA(&message, 0, 0, 0), -1);
}

TEST(Windows, ChildNeedsAParentThatExists)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = recordingProc;
    windowClass.lpszClassName = "velmora-child-test";
    RegisterClassA(&windowClass);
    received.clear();
    EXPECT_EQ(CreateWindowExA(0, "velmora-child-test", "", WS_CHILD, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr),
              0u);
    EXPECT_EQ(CreateWindowExA(0, "velmora-child-test", "", WS_CHILD, 0, 0, 10, 10, 0x3fffff, nullptr, nullptr,
                              nullptr),
              0u);
    EXPECT_EQ(CreateWindowExA(0, "no-such-class", "", 0, 0, 0, 10, 10, 0, nullptr, nullptr, nullptr), 0u);
    EXPECT_TRUE(received.empty());
    RECT area;
    EXPECT_FALSE(GetClientRect(0x3fffff, &area));
    EXPECT_EQ(area.right, 0);
}

}  // namespace
