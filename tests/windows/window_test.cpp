// The Win32 window backend on a real desktop (Wine's, on a virtual X display): the class a second
// start looks for, messages turned into events, frame ticks after an idle interval, paints of only
// the invalid rectangles from the back buffer.
#include "platform/window/window.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/single_instance.h"
#include "platform/system/windows/wide_text.h"
#include "platform/window/restore_request.h"

namespace vexmor::platform {
namespace {

// Window geometry in screen pixels. The expected screen coordinates in the tests are these offsets
// plus the window-relative positions.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr int kLeft = 30;
constexpr int kTop = 40;
// Pixels are ARGB with alpha in the top byte, the same layout ScreenPixel rebuilds from GetPixel.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

class WindowTest : public testing::Test {
 protected:
  // Handlers are installed before Show so that the first messages and paint already reach them.
  // After one paint and one drained tick, the records are cleared, so each test sees only its own
  // events and paints.
  void SetUp() override {
    std::string error;
    video_ = VideoSystem::Start(VideoDriver::System, error);
    ASSERT_TRUE(video_) << error;
    window_ = Window::Create(*video_, {"test window", kLeft, kTop, kWidth, kHeight}, error);
    ASSERT_TRUE(window_) << error;
    window_->SetEventHandler([this](const WindowEvent& event) { events_.push_back(event); });
    window_->SetPainter([this](const InvalidRegion& region) {
      painted_.push_back(region.Rects());
      // The stride is one row of 32-bit pixels in bytes, which is 800 for a width of 200.
      return Argb32Pixels{backBuffer_.data(), kWidth, kHeight, kWidth * 4};
    });
    window_->Show();
    window_->PaintNow();
    DrainUntilTick();
    painted_.clear();
    events_.clear();
  }

  // SystemId is an integer; it is turned back into the window handle through uintptr_t.
  HWND Handle() const { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window_->SystemId())); }

  void Post(UINT message, WPARAM wParam, int x, int y) {
    // MAKELPARAM packs x into the low 16 bits and y into the high 16 bits. A negative x such as -5
    // travels as 0xFFFB and must be read back as signed, which the expected events check.
    ASSERT_TRUE(PostMessageW(Handle(), message, wParam, MAKELPARAM(x, y)));
  }

  // Waits until a frame is due, taking everything queued before.
  void DrainUntilTick() {
    // Any result other than FrameDue, such as the 10 ms wait running out, simply waits again. Each
    // call dispatches what is queued, so all earlier posts are handled by the time a frame is due.
    while (window_->WaitForFrame(10) != WaitEnd::FrameDue) {
    }
  }

  std::uint32_t ScreenPixel(int x, int y) {
    const HDC dc = GetDC(Handle());
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(Handle(), dc);
    // COLORREF keeps red in its low byte. The pixel is rebuilt as ARGB with alpha forced to 0xFF,
    // so pure blue 0x00FF0000 becomes 0xFF0000FF and compares equal to kBlue.
    return 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  }

  std::unique_ptr<VideoSystem> video_;
  std::unique_ptr<Window> window_;
  std::vector<std::uint32_t> backBuffer_ = std::vector<std::uint32_t>(kWidth * kHeight, kRed);
  std::vector<WindowEvent> events_;
  std::vector<std::vector<PixelRect>> painted_;
};

TEST_F(WindowTest, IsAPopupOfTheClassASecondStartLooksFor) {
  const std::wstring name = Utf8ToWide(kInstanceName);
  EXPECT_EQ(FindWindowW(name.c_str(), nullptr), Handle());
  // Of the three style bits, only WS_POPUP may be set: no caption and no sizing border.
  EXPECT_EQ(GetWindowLongW(Handle(), GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
  wchar_t title[32] = {};
  GetWindowTextW(Handle(), title, 32);
  EXPECT_STREQ(title, L"test window");
  EXPECT_TRUE(IsWindowVisible(Handle()));
  EXPECT_NE(GetClassLongPtrW(Handle(), GCLP_HICON), 0) << "the icon group of the resources";
  EXPECT_NE(GetClassLongPtrW(Handle(), GCLP_HICONSM), 0);
}

TEST_F(WindowTest, KeepsPositionAndSize) {
  EXPECT_EQ(window_->Left(), kLeft);
  EXPECT_EQ(window_->Top(), kTop);
  // A negative left is accepted and read back unchanged, while the size stays as created.
  window_->Move(-20, 5);
  EXPECT_EQ(window_->Left(), -20);
  EXPECT_EQ(window_->Top(), 5);
  EXPECT_EQ(window_->Width(), kWidth);
  EXPECT_EQ(window_->Height(), kHeight);
}

TEST_F(WindowTest, TranslatesMouseMessagesAndRestoreRequests) {
  // Expected events below: screen coordinates are the window origin plus the local position, and
  // leftButtonDown follows MK_LBUTTON in wParam.
  Post(WM_MOUSEMOVE, MK_LBUTTON, 10, 20);
  // Coordinates outside the 200 by 100 client area are still reported as given.
  Post(WM_MOUSEMOVE, 0, -5, 300);  // captured: outside the window
  Post(WM_LBUTTONDOWN, MK_LBUTTON, 11, 21);
  // A right-button press produces no event, so the list skips straight from the left press to the
  // left release.
  Post(WM_RBUTTONDOWN, MK_RBUTTON, 1, 1);  // not reported
  Post(WM_LBUTTONUP, 0, 12, 22);
  // The restore request is handled after the mouse messages posted before it. Its event carries
  // (0, 0) locally and the window origin as its screen position.
  ASSERT_TRUE(PostRestoreRequest());
  DrainUntilTick();

  const std::vector<WindowEvent> expected = {
      {WindowEventKind::MouseMove, 10, 20, kLeft + 10, kTop + 20, true},
      {WindowEventKind::MouseMove, -5, 300, kLeft - 5, kTop + 300, false},
      {WindowEventKind::LeftButtonDown, 11, 21, kLeft + 11, kTop + 21, false},
      {WindowEventKind::LeftButtonUp, 12, 22, kLeft + 12, kTop + 22, false},
      {WindowEventKind::RestoreRequest, 0, 0, kLeft, kTop, false},
  };
  ASSERT_EQ(events_.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events_[i].kind, expected[i].kind);
    EXPECT_EQ(events_[i].x, expected[i].x);
    EXPECT_EQ(events_[i].y, expected[i].y);
    EXPECT_EQ(events_[i].screenX, expected[i].screenX);
    EXPECT_EQ(events_[i].screenY, expected[i].screenY);
    EXPECT_EQ(events_[i].leftButtonDown, expected[i].leftButtonDown);
  }
}

TEST_F(WindowTest, CloseEndsTheWait) {
  Post(WM_MOUSEMOVE, 0, 1, 1);
  ASSERT_TRUE(PostMessageW(Handle(), WM_CLOSE, 0, 0));
  Post(WM_MOUSEMOVE, 0, 2, 2);
  // The wait ends at WM_CLOSE, so only two events are recorded: the first mouse move and the close
  // request. The move posted after it is not handled within this wait.
  EXPECT_EQ(window_->WaitForFrame(1000), WaitEnd::Closed);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].kind, WindowEventKind::CloseRequest);
}

TEST_F(WindowTest, DestroyedFromOutsideEndsTheWaitAsAClose) {
  // The window is destroyed behind the backend's back, yet this still yields a CloseRequest event
  // and a Closed wait.
  ASSERT_TRUE(DestroyWindow(Handle()));
  EXPECT_EQ(window_->WaitForFrame(1000), WaitEnd::Closed);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().kind, WindowEventKind::CloseRequest);
}

TEST_F(WindowTest, PaintsOnlyWhatIsInvalidFromTheBackBuffer) {
  // SetUp already painted and drained, so another tick finds nothing invalid and calls the painter
  // zero times.
  DrainUntilTick();
  EXPECT_TRUE(painted_.empty()) << "nothing invalid, nothing painted";

  for (int y = 10; y < 20; ++y) {
    for (int x = 50; x < 60; ++x) backBuffer_[y * kWidth + x] = kBlue;
  }
  backBuffer_[5 * kWidth + 5] = kBlue;  // changed, but not invalidated
  // Rectangles are left, top, right, bottom with right and bottom exclusive: {50, 10, 60, 20}
  // covers exactly the 10 by 10 blue square at x 50 to 59, y 10 to 19.
  window_->Invalidate({50, 10, 60, 20}, false);
  // The part past the 200 by 100 window is dropped, so this comes back as {150, 60, 200, 100}.
  window_->Invalidate({150, 60, 400, 400}, true);  // clipped to the window
  DrainUntilTick();
  ASSERT_EQ(painted_.size(), 1u);
  // Both invalidations, made before the same drain, are merged into one painter call that lists
  // the rectangles in the order given.
  EXPECT_EQ(painted_[0], (std::vector<PixelRect>{{50, 10, 60, 20}, {150, 60, kWidth, kHeight}}));
  EXPECT_EQ(ScreenPixel(55, 15), kBlue);
  EXPECT_EQ(ScreenPixel(5, 5), kRed) << "outside every invalid rectangle";
  // x 49 lies just left of the invalid rectangle, so the screen keeps the old red there.
  EXPECT_EQ(ScreenPixel(49, 15), kRed);
}

TEST_F(WindowTest, CursorOutsideTheWindowIsNoMouseFocus) {
  // SetCursorPos takes screen coordinates: kLeft + 5, kTop + 5 is inside the window, and kLeft +
  // kWidth + 5 is 5 pixels past its right edge.
  ASSERT_TRUE(SetCursorPos(kLeft + 5, kTop + 5));
  EXPECT_TRUE(window_->HasMouseFocus());
  ASSERT_TRUE(SetCursorPos(kLeft + kWidth + 5, kTop + 5));
  EXPECT_FALSE(window_->HasMouseFocus());
}

}  // namespace
}  // namespace vexmor::platform
