/*
 * Draws UTF-8 text through GDI+, turning the portable alignment and no-wrap settings into a string
 * format made for each call.
 */
#include <string>

#include "platform/canvas/canvas.h"
#include "platform/canvas/windows/native.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {
namespace {

namespace gp = detail::gp;

// Near, and any value outside the enumeration, falls through to GDI+'s near alignment.
Gdiplus::StringAlignment ToGdiplus(TextAlign align) {
  switch (align) {
    case TextAlign::Center:
      return Gdiplus::StringAlignmentCenter;
    case TextAlign::Far:
      return Gdiplus::StringAlignmentFar;
    case TextAlign::Near:
      break;
  }
  return Gdiplus::StringAlignmentNear;
}

}  // namespace

void Canvas::DrawText(std::string_view text, const Font& font, const SolidBrush& brush,
                      const RectF& layout, const StringFormat& format) {
  // Cut at the first NUL: the wide string is drawn with length -1, so GDI+ reads it only as far as
  // its terminator and nothing after a NUL could appear.
  const std::wstring wide = Utf8ToWide(text.substr(0, text.find('\0')));
  // A side of zero leaves the text unbounded that way: GDI+ neither wraps nor clips there, and
  // the text is not aligned on that side either but starts at the rectangle's corner.
  const bool boundedX = layout.width > 0;
  const bool boundedY = layout.height > 0;

  Gdiplus::GpStringFormat* formatRaw = nullptr;
  gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &formatRaw);
  const detail::StringFormatPtr gdiFormat(formatRaw);
  gp::GdipSetStringFormatAlign(formatRaw, boundedX ? ToGdiplus(format.horizontal)
                                                   : Gdiplus::StringAlignmentNear);
  gp::GdipSetStringFormatLineAlign(formatRaw, boundedY ? ToGdiplus(format.vertical)
                                                       : Gdiplus::StringAlignmentNear);
  if (format.noWrap) gp::GdipSetStringFormatFlags(formatRaw, Gdiplus::StringFormatFlagsNoWrap);

  // A negative side also becomes zero here: a width of -5 gives boundedX false, near alignment and
  // a box width of 0, so that side is unbounded too.
  const Gdiplus::RectF box(layout.x, layout.y, boundedX ? layout.width : 0,
                           boundedY ? layout.height : 0);
  Gdiplus::GpSolidFill* fill = nullptr;
  gp::GdipCreateSolidFill(brush.color, &fill);
  // Owns the fill, which is deleted when the call returns, after the drawing is done.
  const detail::BrushPtr fillOwner(fill);
  gp::GdipDrawString(native_->graphics.get(), wide.c_str(), -1, font.Backend().font.get(), &box,
                     formatRaw, fill);
}

}  // namespace vexmor::platform
