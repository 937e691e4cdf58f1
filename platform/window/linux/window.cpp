#include "platform/window/window.h"

#include <deque>
#include <vector>

#include <SDL.h>

#include "platform/window/linux/sdl_events.h"
#include "platform/window/linux/sdl_handles.h"
#include "platform/window/linux/straight_alpha.h"

namespace vexmor::platform {

struct Window::Native {
  // Queued events that were measured against an earlier window position: the next `count`
  // events taken lie relative to (left, top). A drag moves the window while events measured
  // against the old place are still waiting.
  struct EarlierPosition {
    int count;
    int left;
    int top;
  };

  // True when the event was a close request.
  static bool Dispatch(Window& owner, const SDL_Event& event);
  static bool QueueIsIdle();
  static void Paint(Window& owner);

  SdlWindowPtr window;
  SdlCursorPtr arrow;
  SdlCursorPtr hand;
  SDL_Cursor* currentCursor = nullptr;
  std::deque<EarlierPosition> earlierPositions;
};

std::unique_ptr<Window> Window::Create(const VideoSystem& /*video*/, const WindowSettings& settings,
                                       std::string& error) {
  // Without this SDL may turn the window surface into a texture, and every partial update
  // would redraw the whole window.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  auto sdl = std::make_unique<Native>();
  sdl->window.reset(SDL_CreateWindow(settings.title.c_str(), settings.left, settings.top,
                                     settings.width, settings.height,
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN));
  if (!sdl->window) {
    error = SDL_GetError();
    return nullptr;
  }
  // Drivers without cursors (the offscreen one) give none; SetCursor then does nothing.
  sdl->arrow.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  sdl->hand.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
  RestoreRequestEventType();  // registered before any other thread can post one
  return std::unique_ptr<Window>(new Window(std::move(sdl), settings.width, settings.height));
}

Window::Window(std::unique_ptr<Native> native, int width, int height)
    : native_(std::move(native)), width_(width), height_(height), invalid_({0, 0, width, height}) {}

Window::~Window() = default;

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(native_->window.get(), title.c_str()); }

void Window::SetIcon(const Argb32Pixels& icon) {
  // SDL wants straight alpha; the pixels come premultiplied.
  SdlSurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, icon.width, icon.height, 32,
                                                       SDL_PIXELFORMAT_ARGB8888));
  if (!surface) return;  // no memory for an icon: the window keeps the default one
  for (int y = 0; y < icon.height; ++y) {
    const auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(icon.data) + y * icon.stride);
    auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < icon.width; ++x) to[x] = StraightAlpha(from[x]);
  }
  SDL_SetWindowIcon(native_->window.get(), surface.get());
}

void Window::SetCursor(CursorStyle style) {
  SDL_Cursor* cursor = (style == CursorStyle::Hand ? native_->hand : native_->arrow).get();
  if (!cursor || cursor == native_->currentCursor) return;
  SDL_SetCursor(cursor);
  native_->currentCursor = cursor;
}

void Window::Show() {
  SDL_ShowWindow(native_->window.get());
  Invalidate({0, 0, width_, height_}, true);
}

void Window::Move(int left, int top) {
  SDL_Window* window = native_->window.get();
  int oldLeft = 0;
  int oldTop = 0;
  SDL_GetWindowPosition(window, &oldLeft, &oldTop);
  SDL_SetWindowPosition(window, left, top);
  // SDL waits for the system to carry out the move; every event the system produced before it
  // is now in the queue, positioned against the old place.
  SDL_PumpEvents();
  int queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (const Native::EarlierPosition& earlier : native_->earlierPositions) queued -= earlier.count;
  if (queued > 0) native_->earlierPositions.push_back({queued, oldLeft, oldTop});
}

void Window::Minimize() { SDL_MinimizeWindow(native_->window.get()); }

void Window::RestoreAndRaise() {
  SDL_RestoreWindow(native_->window.get());
  SDL_RaiseWindow(native_->window.get());
}

void Window::Flash() { SDL_FlashWindow(native_->window.get(), SDL_FLASH_UNTIL_FOCUSED); }

bool Window::CaptureMouse(bool capture) { return SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE) == 0; }

int Window::Left() const {
  int left = 0;
  SDL_GetWindowPosition(native_->window.get(), &left, nullptr);
  return left;
}

int Window::Top() const {
  int top = 0;
  SDL_GetWindowPosition(native_->window.get(), nullptr, &top);
  return top;
}

std::uint32_t Window::SystemId() const { return SDL_GetWindowID(native_->window.get()); }

bool Window::HasMouseFocus() const { return SDL_GetMouseFocus() == native_->window.get(); }

void Window::Invalidate(PixelRect rect, bool erase) { invalid_.Add(rect, erase); }

void Window::PaintNow() {
  if (!invalid_.IsEmpty()) Native::Paint(*this);
}

WaitEnd Window::WaitForFrame(int frameIntervalMs) {
  // A timeout of 0 would only poll.
  const int timeout = frameIntervalMs > 0 ? frameIntervalMs : 1;
  for (;;) {
    // A paint counts as something taken from the queue: the interval starts again after it, and
    // what the painter invalidated is painted before the next wait.
    if (!invalid_.IsEmpty() && Native::QueueIsIdle()) {
      Native::Paint(*this);
      continue;
    }
    SDL_Event event;
    // SDL reports errors of the wait like a timeout; a tick is the right answer to both.
    if (SDL_WaitEventTimeout(&event, timeout) == 0) return WaitEnd::FrameDue;
    if (Native::Dispatch(*this, event)) return WaitEnd::Closed;
  }
}

bool Window::Native::Dispatch(Window& owner, const SDL_Event& event) {
  SDL_Window* window = owner.native_->window.get();
  int left = 0;
  int top = 0;
  SDL_GetWindowPosition(window, &left, &top);
  if (!owner.native_->earlierPositions.empty()) {
    EarlierPosition& earlier = owner.native_->earlierPositions.front();
    left = earlier.left;
    top = earlier.top;
    if (--earlier.count == 0) owner.native_->earlierPositions.pop_front();
  }
  const Uint32 id = SDL_GetWindowID(window);
  if (event.type == SDL_WINDOWEVENT && event.window.windowID == id &&
      (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    // The system lost what was shown; the next paint copies the whole back buffer again.
    owner.Invalidate({0, 0, owner.width_, owner.height_}, false);
    return false;
  }
  const auto translated = TranslateEvent(event, id, left, top);
  if (!translated) return false;
  if (owner.eventHandler_) owner.eventHandler_(*translated);
  return translated->kind == WindowEventKind::CloseRequest;
}

bool Window::Native::QueueIsIdle() {
  SDL_PumpEvents();
  return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_FALSE;
}

void Window::Native::Paint(Window& owner) {
  // Invalidations made while painting belong to the next paint.
  InvalidRegion region = owner.invalid_;
  owner.invalid_.Clear();
  if (!owner.painter_) return;
  const Argb32Pixels pixels = owner.painter_(region);
  SDL_Window* window = owner.native_->window.get();
  // A window surface or a wrapper that cannot be had (no memory, lost display) leaves the screen
  // as it was; the next exposure or invalidation paints again.
  SDL_Surface* target = SDL_GetWindowSurface(window);
  if (!target || !pixels.data) return;
  SdlSurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels.data), pixels.width,
                                                          pixels.height, 32, pixels.stride,
                                                          SDL_PIXELFORMAT_ARGB8888));
  if (!source) return;
  SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
  std::vector<SDL_Rect> rects;
  rects.reserve(region.Rects().size());
  for (const PixelRect& r : region.Rects()) {
    SDL_Rect from{r.left, r.top, r.Width(), r.Height()};
    SDL_Rect to = from;
    SDL_BlitSurface(source.get(), &from, target, &to);
    rects.push_back(from);
  }
  SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
}

}  // namespace vexmor::platform
