/*
 * Translates SDL events addressed to one window into the program's WindowEvents, and carries
 * restore requests between threads as a custom SDL event type. PostRestoreRequest pushes an empty
 * event of that type, and TranslateEvent recognises it again. Mouse positions stay relative to the
 * window and are also offset by the window's screen position.
 */
#include "platform/window/linux/sdl_events.h"

#include "platform/window/restore_request.h"

namespace vexmor::platform {

Uint32 RestoreRequestEventType() {
  // The static is initialised once, so every caller sees the same registered type.
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

bool PostRestoreRequest() {
  const Uint32 type = RestoreRequestEventType();
  // SDL returns (Uint32)-1 when no event numbers remain.
  if (type == static_cast<Uint32>(-1)) return false;
  SDL_Event event{};
  event.type = type;
  return SDL_PushEvent(&event) == 1;
}

std::optional<WindowEvent> TranslateEvent(const SDL_Event& event, Uint32 windowId, int windowLeft,
                                          int windowTop) {
  auto at = [&](WindowEventKind kind, int x, int y) {
    // With the window at (100, 50), an event at (10, 20) lies at (110, 70) on the screen.
    return WindowEvent{kind, x, y, windowLeft + x, windowTop + y, false};
  };
  switch (event.type) {
    case SDL_MOUSEMOTION: {
      if (event.motion.windowID != windowId) return std::nullopt;
      WindowEvent move = at(WindowEventKind::MouseMove, event.motion.x, event.motion.y);
      move.leftButtonDown = (event.motion.state & SDL_BUTTON_LMASK) != 0;
      return move;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.windowID != windowId || event.button.button != SDL_BUTTON_LEFT) {
        return std::nullopt;
      }
      return at(event.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::LeftButtonDown
                                                  : WindowEventKind::LeftButtonUp,
                event.button.x, event.button.y);
    case SDL_WINDOWEVENT:
      if (event.window.windowID != windowId) return std::nullopt;
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) return at(WindowEventKind::MouseLeave, 0, 0);
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return at(WindowEventKind::CloseRequest, 0, 0);
      return std::nullopt;
    case SDL_QUIT:
      // SDL_QUIT names no window, so it is always reported as a close request.
      return at(WindowEventKind::CloseRequest, 0, 0);
    default:
      // The registered type is known only at run time, so it cannot be a case label.
      if (event.type == RestoreRequestEventType()) return at(WindowEventKind::RestoreRequest, 0, 0);
      return std::nullopt;
  }
}

}  // namespace vexmor::platform
