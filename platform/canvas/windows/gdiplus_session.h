#pragma once

#include <cstdint>
#include <memory>

namespace vexmor::platform {

// GDI+ started for as long as any drawing object exists. Every object that owns GDI+ objects holds
// a share of the session and declares it first, so its GDI+ objects are deleted before the last
// share goes and GDI+ is shut down.
class GdiplusSession {
 public:
  // The running session, started now if no object holds it. A failed start is not examined: every
  // GDI+ call then fails, so images do not decode and fonts do not load, which callers report.
  static std::shared_ptr<GdiplusSession> Acquire();

  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

 private:
  std::uintptr_t token_ = 0;
};

}  // namespace vexmor::platform
