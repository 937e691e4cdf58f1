/*
 * Makes the cached copy by creating an ARGB32 surface of the source's size and painting the source
 * onto it with the SOURCE operator, which turns any source format into ARGB32 and copies the
 * pixels without blending.
 */
#include "platform/canvas/cached_bitmap.h"

#include <cairo.h>

#include "platform/canvas/linux/native.h"

namespace vexmor::platform {

CachedBitmap::CachedBitmap(const Bitmap& source)
    : native_(std::make_unique<Native>(Native{detail::SurfacePtr(
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, source.Width(), source.Height()))})),
      width_(source.Width()),
      height_(source.Height()) {
  cairo_surface_t* surface = native_->surface.get();
  detail::CairoPtr cr(cairo_create(surface));
  cairo_set_source_surface(cr.get(), source.Backend().surface.get(), 0, 0);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  // The flush puts the painted pixels into the surface's memory before the copy is drawn anywhere.
  cairo_surface_flush(surface);
}

CachedBitmap::~CachedBitmap() = default;

}  // namespace vexmor::platform
