#include "platform/canvas/canvas.h"

#include <vector>

#include "platform/canvas/windows/native.h"

// A GDI+ call that fails draws nothing and drawing goes on, as painting wants: a scene is painted
// again at the next change, and there is no one to tell in the middle of a paint.

namespace vexmor::platform {
namespace {

namespace gp = detail::gp;

detail::BrushPtr SolidFill(Argb color) {
  Gdiplus::GpSolidFill* fill = nullptr;
  gp::GdipCreateSolidFill(color, &fill);
  return detail::BrushPtr(fill);
}

}  // namespace

Canvas::Canvas(Bitmap& target) : native_(std::make_unique<Native>()) {
  native_->session = GdiplusSession::Acquire();
  Gdiplus::GpGraphics* graphics = nullptr;
  if (target.Backend().bitmap) gp::GdipGetImageGraphicsContext(target.Backend().bitmap.get(), &graphics);
  native_->graphics.reset(graphics);
  // Shapes keep the default: no antialiasing, pixel centres at whole coordinates. Text is
  // antialiased. An empty bitmap has no graphics, and nothing is drawn on it.
  if (graphics) gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);
}

Canvas::~Canvas() = default;

void Canvas::DrawCached(const CachedBitmap& image, int x, int y) {
  gp::GdipDrawCachedBitmap(native_->graphics.get(), image.Backend().cached.get(), x, y);
}

void Canvas::FillRectangle(const SolidBrush& brush, int x, int y, int width, int height) {
  const detail::BrushPtr fill = SolidFill(brush.color);
  gp::GdipFillRectangleI(native_->graphics.get(), fill.get(), x, y, width, height);
}

void Canvas::FillRectangle(const SolidBrush& brush, const RectF& rect) {
  const detail::BrushPtr fill = SolidFill(brush.color);
  gp::GdipFillRectangle(native_->graphics.get(), fill.get(), rect.x, rect.y, rect.width,
                        rect.height);
}

void Canvas::FillPolygonEvenOdd(const SolidBrush& brush, std::span<const PointF> points) {
  if (points.empty()) return;
  std::vector<Gdiplus::GpPointF> outline;
  outline.reserve(points.size());
  for (const PointF& point : points) outline.emplace_back(point.x, point.y);
  const detail::BrushPtr fill = SolidFill(brush.color);
  gp::GdipFillPolygon(native_->graphics.get(), fill.get(), outline.data(), INT(outline.size()),
                      Gdiplus::FillModeAlternate);
}

void Canvas::DrawLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  Gdiplus::GpPen* stroke = nullptr;
  gp::GdipCreatePen1(pen.color, pen.width, Gdiplus::UnitWorld, &stroke);
  const detail::PenPtr owner(stroke);
  // Whole coordinates are pixel centres here: the line covers whole pixels.
  gp::GdipDrawLineI(native_->graphics.get(), stroke, x1, y1, x2, y2);
}

}  // namespace vexmor::platform
