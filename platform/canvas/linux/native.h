/*
 * Each portable canvas class keeps its cairo and Pango handles in one of these structs, reached
 * through Backend().
 */
#pragma once

// The cairo and Pango objects behind the portable canvas classes.

#include <memory>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/cached_bitmap.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/linux/c_handles.h"
#include "platform/canvas/linux/text_layout_cache.h"

namespace vexmor::platform {

struct Bitmap::Native {
  detail::SurfacePtr surface;
};

struct CachedBitmap::Native {
  detail::SurfacePtr surface;
};

struct Font::Native {
  // A share of the collection's state, which keeps the memory font files and font map alive for as
  // long as this font's context exists.
  std::shared_ptr<FontCollection::State> collection;
  detail::PangoContextPtr context;
  detail::FontDescriptionPtr description;
};

struct Canvas::Native {
  detail::CairoPtr cr;
  // One cache per canvas; its layouts hold references to the font contexts they were made in.
  TextLayoutCache layoutCache;

  void SetSource(Argb color);
};

}  // namespace vexmor::platform
