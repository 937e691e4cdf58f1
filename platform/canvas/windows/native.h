#pragma once

// The GDI+ objects behind the portable canvas classes. Each declares its share of the GDI+ session
// first, so that share is released after its GDI+ objects are deleted.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cached_bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/font_collection.h"
#include "platform/canvas/windows/gdiplus_handles.h"
#include "platform/canvas/windows/gdiplus_session.h"

namespace vexmor::platform {

// Every bitmap keeps its pixels in memory of its own, 32-bit premultiplied ARGB, top-down rows,
// and GDI+ draws into that memory: the window copies the back buffer straight from it, and the
// pixels can be read without locking. An image whose memory could not be had is empty (0 x 0).
struct Bitmap::Native {
  std::shared_ptr<GdiplusSession> session;
  std::unique_ptr<std::uint8_t[]> pixels;
  int width = 0;
  int height = 0;
  detail::GpBitmapPtr bitmap;  // over `pixels`

  int Stride() const { return width * 4; }
};

// A copy of the image in straight (not premultiplied) ARGB, the form to give GDI+ as the source of
// a drawing: Wine's GDI+ takes premultiplied sources for straight ones and so premultiplies their
// colours twice. Empty when the copy cannot be made.
detail::GpBitmapPtr StraightCopy(const Bitmap::Native& image);

struct CachedBitmap::Native {
  std::shared_ptr<GdiplusSession> session;
  detail::CachedBitmapPtr cached;
};

struct FontCollection::State {
  std::shared_ptr<GdiplusSession> session;
  detail::FontCollectionPtr collection;
  // The bytes of every face added, kept for the collection's lifetime as GDI+ reads them there.
  std::vector<std::vector<std::uint8_t>> faces;
};

struct Font::Native {
  std::shared_ptr<FontCollection::State> collection;  // a font of a private set needs the set
  detail::FontPtr font;
};

struct Canvas::Native {
  std::shared_ptr<GdiplusSession> session;
  detail::GraphicsPtr graphics;
};

}  // namespace vexmor::platform
