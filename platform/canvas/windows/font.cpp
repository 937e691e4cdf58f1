#include "platform/canvas/font.h"

#include <string>

#include "platform/canvas/windows/native.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

namespace gp = detail::gp;

Font::Font(const FontCollection::Family& family, float emPixels, FontWeight weight)
    : native_(std::make_unique<Native>()), emPixels_(emPixels) {
  native_->collection = family.collection;
  const std::wstring name = Utf8ToWide(family.name);
  Gdiplus::GpFontFamily* familyRaw = nullptr;
  gp::GdipCreateFontFamilyFromName(name.c_str(), family.collection->collection.get(), &familyRaw);
  const detail::FontFamilyPtr gdiFamily(familyRaw);
  // A font that cannot be made draws no text; the family came from the set, so it is there.
  Gdiplus::GpFont* font = nullptr;
  if (gdiFamily) {
    gp::GdipCreateFont(gdiFamily.get(), emPixels,
                       weight == FontWeight::Bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPixel, &font);
  }
  native_->font.reset(font);
}

Font::~Font() = default;

}  // namespace vexmor::platform
