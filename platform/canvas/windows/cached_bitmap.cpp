#include "platform/canvas/cached_bitmap.h"

#include "platform/canvas/windows/native.h"

namespace vexmor::platform {

namespace gp = detail::gp;

CachedBitmap::CachedBitmap(const Bitmap& source)
    : native_(std::make_unique<Native>()), width_(source.Width()), height_(source.Height()) {
  native_->session = GdiplusSession::Acquire();
  // The scratch surface only fixes the cached copy's pixel format, the back buffer's; its size
  // does not matter.
  Gdiplus::GpBitmap* scratchRaw = nullptr;
  gp::GdipCreateBitmapFromScan0(200, 200, 0, PixelFormat32bppPARGB, nullptr, &scratchRaw);
  const detail::GpBitmapPtr scratch(scratchRaw);
  Gdiplus::GpGraphics* graphicsRaw = nullptr;
  if (scratch) gp::GdipGetImageGraphicsContext(scratch.get(), &graphicsRaw);
  const detail::GraphicsPtr graphics(graphicsRaw);
  const detail::GpBitmapPtr straight = StraightCopy(source.Backend());
  Gdiplus::GpCachedBitmap* cached = nullptr;
  if (graphics && straight) gp::GdipCreateCachedBitmap(straight.get(), graphics.get(), &cached);
  native_->cached.reset(cached);
}

CachedBitmap::~CachedBitmap() = default;

}  // namespace vexmor::platform
