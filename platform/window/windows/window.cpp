#include "platform/window/window.h"

#include <windows.h>
#include <windowsx.h>

#include <cstddef>
#include <vector>

#include "platform/system/single_instance.h"
#include "platform/system/windows/wide_text.h"
#include "platform/window/windows/window_messages.h"

namespace vexmor::platform {
namespace {

// The program's icon group in its resources: every size the desktop asks for.
constexpr int kIconResourceId = 194;

const std::wstring& ClassName() {
  static const std::wstring name = Utf8ToWide(kInstanceName);
  return name;
}

}  // namespace

struct Window::Native {
  // The class's window procedure: routes the window's messages to the owner set in its user data;
  // before that (while it is being created) and after (while it is destroyed by its owner) the
  // system's defaults handle them.
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Registers the class once per process. A failure shows up when the window is created.
  static void RegisterClassOnce(WNDPROC procedure);
  // Reports an event; position is a mouse message's (0 for the others).
  static void Report(Window& owner, WindowEventKind kind, LPARAM position = 0, bool leftButtonDown = false);
  static void Paint(Window& owner);

  HWND hwnd = nullptr;
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  HCURSOR cursor = arrow;
  // Set by a close request that a dispatched message brought; the wait then ends.
  bool closeRequested = false;

  ~Native() {
    if (!hwnd) return;
    // Destroyed by its owner: the destruction is no close request and posts no quit message.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
};

void Window::Native::RegisterClassOnce(WNDPROC procedure) {
  static const bool registered = [procedure] {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = module;
    // Shared images of the module: the system keeps them for the process's life. A program built
    // without the icon gets the system's default.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                                      LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = ClassName().c_str();
    return RegisterClassExW(&windowClass) != 0;
  }();
  static_cast<void>(registered);
}

std::unique_ptr<Window> Window::Create(const VideoSystem& /*video*/, const WindowSettings& settings,
                                       std::string& error) {
  Native::RegisterClassOnce(Native::Procedure);
  auto native = std::make_unique<Native>();
  // A popup: no frame, no caption bar, no system controls; the program draws all of it.
  native->hwnd = CreateWindowExW(0, ClassName().c_str(), Utf8ToWide(settings.title).c_str(), WS_POPUP,
                                 settings.left, settings.top, settings.width, settings.height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (!native->hwnd) {
    error = "CreateWindowExW failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  const HWND hwnd = native->hwnd;
  std::unique_ptr<Window> window(new Window(std::move(native), settings.width, settings.height));
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
  return window;
}

Window::Window(std::unique_ptr<Native> native, int width, int height)
    : native_(std::move(native)), width_(width), height_(height), invalid_({0, 0, width, height}) {}

Window::~Window() = default;

void Window::SetTitle(const std::string& title) { SetWindowTextW(native_->hwnd, Utf8ToWide(title).c_str()); }

// The window class carries the program's icon group from its resources, with an image for every
// size the desktop shows; one image from the caller would only replace it with a scaled one.
void Window::SetIcon(const Argb32Pixels& /*icon*/) {}

void Window::SetCursor(CursorStyle style) {
  native_->cursor = style == CursorStyle::Hand ? native_->hand : native_->arrow;
  // At once, not only at the next cursor message: the pointer may rest.
  ::SetCursor(native_->cursor);
}

void Window::Show() {
  // The show command the program was started with (minimised from a shortcut, for example).
  ShowWindow(native_->hwnd, SW_SHOWDEFAULT);
  Invalidate({0, 0, width_, height_}, true);
}

void Window::Move(int left, int top) { MoveWindow(native_->hwnd, left, top, width_, height_, TRUE); }

void Window::Minimize() {
  ShowWindow(native_->hwnd, SW_MINIMIZE);
  UpdateWindow(native_->hwnd);
}

void Window::RestoreAndRaise() {
  ShowWindow(native_->hwnd, SW_RESTORE);
  SetForegroundWindow(native_->hwnd);
}

void Window::Flash() {
  // Caption and taskbar button flash until the window comes to the foreground.
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = native_->hwnd;
  flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

bool Window::CaptureMouse(bool capture) {
  if (!capture) return ReleaseCapture() != 0;
  SetCapture(native_->hwnd);
  return GetCapture() == native_->hwnd;
}

int Window::Left() const {
  RECT rect{};
  GetWindowRect(native_->hwnd, &rect);
  return rect.left;
}

int Window::Top() const {
  RECT rect{};
  GetWindowRect(native_->hwnd, &rect);
  return rect.top;
}

// Window handles have 32 significant bits on 64-bit Windows too.
std::uint32_t Window::SystemId() const {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(native_->hwnd));
}

bool Window::HasMouseFocus() const {
  if (GetCapture() == native_->hwnd) return true;
  POINT cursor{};
  // A position that cannot be read does not count as leaving.
  if (!GetCursorPos(&cursor) || !ScreenToClient(native_->hwnd, &cursor)) return true;
  return cursor.x >= 0 && cursor.x < width_ && cursor.y >= 0 && cursor.y < height_;
}

void Window::Invalidate(PixelRect rect, bool erase) {
  invalid_.Add(rect, erase);
  // The system's update region makes the queue produce a paint message once it is idle; the
  // background is never erased by the system (the scene covers the window), the painter is told.
  const RECT systemRect{rect.left, rect.top, rect.right, rect.bottom};
  InvalidateRect(native_->hwnd, &systemRect, FALSE);
}

void Window::PaintNow() { UpdateWindow(native_->hwnd); }

WaitEnd Window::WaitForFrame(int frameIntervalMs) {
  // A period of 0 would be raised to the system's minimum anyway.
  const UINT interval = frameIntervalMs > 0 ? static_cast<UINT>(frameIntervalMs) : 1;
  for (;;) {
    // A thread timer armed for each message: the system produces timer messages only when no
    // other message (paints included) is pending, so the tick comes one full interval after the
    // last message taken.
    const UINT_PTR timer = SetTimer(nullptr, 0, interval, nullptr);
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (timer != 0) KillTimer(nullptr, timer);
    if (got == 0 || got == -1) {
      // The quit message (the window was destroyed from outside), or a queue that cannot be
      // read: either way the window is gone for the program.
      Native::Report(*this, WindowEventKind::CloseRequest);
      native_->closeRequested = false;
      return WaitEnd::Closed;
    }
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer) {
      return WaitEnd::FrameDue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (native_->closeRequested) {
      native_->closeRequested = false;
      return WaitEnd::Closed;
    }
  }
}

void Window::Native::Report(Window& owner, WindowEventKind kind, LPARAM position, bool leftButtonDown) {
  RECT rect{};
  GetWindowRect(owner.native_->hwnd, &rect);
  // Mouse positions are the message's own, relative to the window (a popup's client area is all
  // of it) where it is now: the system measured them when the message was taken, so they stay
  // right while a drag moves the window. Signed: a captured mouse may lie left of or above it.
  const int x = GET_X_LPARAM(position);
  const int y = GET_Y_LPARAM(position);
  if (kind == WindowEventKind::CloseRequest) owner.native_->closeRequested = true;
  if (owner.eventHandler_) owner.eventHandler_({kind, x, y, int(rect.left) + x, int(rect.top) + y, leftButtonDown});
}

void Window::Native::Paint(Window& owner) {
  const HWND hwnd = owner.native_->hwnd;
  // What the system lost (uncovered, restored) is invalid as well as what the program asked for.
  const HRGN update = CreateRectRgn(0, 0, 0, 0);
  if (update && GetUpdateRgn(hwnd, update, FALSE) != ERROR) {
    const DWORD size = GetRegionData(update, 0, nullptr);
    std::vector<std::byte> data(size);
    auto* region = reinterpret_cast<RGNDATA*>(data.data());
    if (size > 0 && GetRegionData(update, size, region) == size) {
      const auto* rects = reinterpret_cast<const RECT*>(region->Buffer);
      for (DWORD i = 0; i < region->rdh.nCount; ++i) {
        owner.invalid_.Add({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom}, false);
      }
    }
  }
  if (update) DeleteObject(update);

  PAINTSTRUCT paint{};
  const HDC target = BeginPaint(hwnd, &paint);
  // Invalidations made while painting belong to the next paint.
  const InvalidRegion region = owner.invalid_;
  owner.invalid_.Clear();
  const Argb32Pixels pixels = owner.painter_ ? owner.painter_(region) : Argb32Pixels{};
  if (target && pixels.data) {
    // Each rectangle is copied from the back buffer as a DIB of its own rows, so the source is
    // always the whole DIB and top-down row order raises no question of origin.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.stride / 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (const PixelRect& r : region.Rects()) {
      if (r.right > pixels.width || r.bottom > pixels.height) continue;  // a buffer smaller than the window
      info.bmiHeader.biHeight = -r.Height();
      const auto* rows = static_cast<const std::byte*>(pixels.data) + std::ptrdiff_t(r.top) * pixels.stride;
      SetDIBitsToDevice(target, r.left, r.top, r.Width(), r.Height(), r.left, 0, 0, r.Height(), rows, &info,
                        DIB_RGB_COLORS);
    }
  }
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK Window::Native::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      Paint(*owner);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the scene covers the whole window
    case WM_SETCURSOR:
      ::SetCursor(owner->native_->cursor);
      return TRUE;
    case WM_MOUSEMOVE:
      Report(*owner, WindowEventKind::MouseMove, lParam, (wParam & MK_LBUTTON) != 0);
      return 0;
    case WM_LBUTTONDOWN:
      Report(*owner, WindowEventKind::LeftButtonDown, lParam);
      return 0;
    case WM_LBUTTONUP:
      Report(*owner, WindowEventKind::LeftButtonUp, lParam);
      return 0;
    case WM_MOUSEWHEEL:
      return 0;
    case WM_CLOSE:
      // The system's close command (Alt+F4, the taskbar): the program decides what to do.
      Report(*owner, WindowEventKind::CloseRequest);
      return 0;
    case WM_DESTROY:
      // Destroyed from outside: the window is gone, the wait ends with the quit message.
      owner->native_->hwnd = nullptr;
      PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED:
      // Moved to a monitor of another scale: the window keeps its size in pixels, computed once
      // from the primary screen, instead of the size the system proposes; its scene is drawn in
      // pixels, so nothing else changes.
      return 0;
    case kRestoreRequestMessage:
      Report(*owner, WindowEventKind::RestoreRequest);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace vexmor::platform
