#pragma once

#include <memory>

#include "platform/canvas/bitmap.h"

namespace vexmor::platform {

// A copy of a bitmap in the back buffer's pixel format (32-bit ARGB), drawn only unscaled at whole
// pixel positions, so drawing it is a plain blend of rows.
class CachedBitmap {
 public:
  explicit CachedBitmap(const Bitmap& source);
  ~CachedBitmap();
  CachedBitmap(const CachedBitmap&) = delete;
  CachedBitmap& operator=(const CachedBitmap&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  // The backend's copy of the pixels; complete only inside the backend.
  struct Native;
  Native& Backend() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
  int width_;
  int height_;
};

}  // namespace vexmor::platform
