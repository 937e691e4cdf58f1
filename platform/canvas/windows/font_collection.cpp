/*
 * Builds a private GDI+ font collection from font files held in memory and names its first family,
 * from which a Font is made; the bytes of each face accepted are copied and kept in the shared
 * state.
 */
#include "platform/canvas/font_collection.h"

#include <climits>

#include "platform/canvas/windows/native.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

namespace gp = detail::gp;

FontCollection::FontCollection() : state_(std::make_shared<State>()) {
  state_->session = GdiplusSession::Acquire();
  // Without a collection nothing can be added, and FirstFamily reports that.
  Gdiplus::GpFontCollection* collection = nullptr;
  gp::GdipNewPrivateFontCollection(&collection);
  state_->collection.reset(collection);
}

bool FontCollection::AddMemoryFont(std::span<const std::uint8_t> bytes) {
  // Rejected: no collection, no bytes, or more bytes than the int length GDI+ takes.
  if (!state_->collection || bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return false;
  // A copy is added so the caller's buffer may go; it is kept only once GDI+ accepts it.
  std::vector<std::uint8_t> face(bytes.begin(), bytes.end());
  if (gp::GdipPrivateAddMemoryFont(state_->collection.get(), face.data(), INT(face.size())) !=
      Gdiplus::Ok) {
    return false;
  }
  // Moving the vector keeps its buffer, so the address GDI+ was given stays valid.
  state_->faces.push_back(std::move(face));
  return true;
}

std::optional<FontCollection::Family> FontCollection::FirstFamily() const {
  if (!state_->collection) return std::nullopt;
  // The family list points into the collection; it is only read here.
  Gdiplus::GpFontFamily* family = nullptr;
  INT found = 0;
  // Only one family is asked for, so a one-element array suffices.
  if (gp::GdipGetFontCollectionFamilyList(state_->collection.get(), 1, &family, &found) !=
          Gdiplus::Ok ||
      found < 1 || !family) {
    return std::nullopt;
  }
  WCHAR name[LF_FACESIZE] = {};
  if (gp::GdipGetFamilyName(family, name, LANG_NEUTRAL) != Gdiplus::Ok) return std::nullopt;
  return Family{state_, WideToUtf8(name)};
}

}  // namespace vexmor::platform
