/*
 * Implements Canvas with a cairo context on the target bitmap's surface. Antialiasing is switched
 * off when the canvas is built, so shapes cover only whole pixels. Each fill or stroke sets its
 * colour as the cairo source through Native::SetSource, then builds a path and consumes it.
 */
#include "platform/canvas/canvas.h"

#include <cairo.h>

#include "platform/canvas/linux/native.h"

namespace vexmor::platform {

Canvas::Canvas(Bitmap& target)
    : native_(std::make_unique<Native>(
          Native{detail::CairoPtr(cairo_create(target.Backend().surface.get())), {}})) {
  cairo_set_antialias(native_->cr.get(), CAIRO_ANTIALIAS_NONE);
}

Canvas::~Canvas() = default;

// Splits 0xAARRGGBB into channels scaled to 0..1; for example, 0x80FF0000 gives red 1.0 at an
// alpha of about 0.502.
void Canvas::Native::SetSource(Argb color) {
  cairo_set_source_rgba(cr.get(), ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

void Canvas::DrawCached(const CachedBitmap& image, int x, int y) {
  cairo_t* cr = native_->cr.get();
  // The image is the source, offset to (x, y), and the fill covers exactly its rectangle, so it
  // lands unscaled with its corner at that point.
  cairo_set_source_surface(cr, image.Backend().surface.get(), x, y);
  cairo_rectangle(cr, x, y, image.Width(), image.Height());
  cairo_fill(cr);
}

void Canvas::FillRectangle(const SolidBrush& brush, int x, int y, int width, int height) {
  FillRectangle(brush, RectF{float(x), float(y), float(width), float(height)});
}

void Canvas::FillRectangle(const SolidBrush& brush, const RectF& rect) {
  cairo_t* cr = native_->cr.get();
  native_->SetSource(brush.color);
  cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
  cairo_fill(cr);
}

void Canvas::FillPolygonEvenOdd(const SolidBrush& brush, std::span<const PointF> points) {
  // An empty span draws nothing, since points[0] would be out of range.
  if (points.empty()) return;
  cairo_t* cr = native_->cr.get();
  native_->SetSource(brush.color);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, points[0].x, points[0].y);
  for (const PointF& point : points.subspan(1)) cairo_line_to(cr, point.x, point.y);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Restores winding, cairo's default rule, so later fills on this context are not affected.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void Canvas::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  cairo_t* cr = native_->cr.get();
  native_->SetSource(pen.color);
  cairo_set_line_width(cr, pen.width);
  // Pixel centres lie half a unit into each pixel; a line through them covers whole pixels.
  cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cr);
}

}  // namespace vexmor::platform
