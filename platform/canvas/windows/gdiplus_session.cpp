/*
 * Starts GDI+ on the first Acquire and shuts it down when the last share is released; a later
 * Acquire starts it again.
 */
#include "platform/canvas/windows/gdiplus_session.h"

#include <mutex>

#include "platform/canvas/windows/gdiplus_handles.h"

namespace vexmor::platform {

std::shared_ptr<GdiplusSession> GdiplusSession::Acquire() {
  static std::mutex mutex;
  // A weak reference: it keeps no session alive and expires once every share is gone.
  static std::weak_ptr<GdiplusSession> running;
  // The lock keeps two threads from starting two sessions at once.
  const std::lock_guard lock(mutex);
  std::shared_ptr<GdiplusSession> session = running.lock();
  if (!session) {
    session = std::make_shared<GdiplusSession>();
    running = session;
  }
  return session;
}

GdiplusSession::GdiplusSession() {
  // Version 1, no debug callback, with GDI+'s own background thread and the external codecs.
  const Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  token_ = std::uintptr_t(token);
}

GdiplusSession::~GdiplusSession() {
  // A token still zero means startup gave none, and no shutdown is made.
  if (token_ != 0) Gdiplus::GdiplusShutdown(ULONG_PTR(token_));
}

}  // namespace vexmor::platform
