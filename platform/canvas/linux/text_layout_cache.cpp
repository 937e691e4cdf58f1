/*
 * Returns a Pango layout for a font, text, width and alignment, reusing a cached one when all four
 * match and otherwise shaping a new one, which replaces the least recently used entry once 48 are
 * held.
 */
#include "platform/canvas/linux/text_layout_cache.h"

#include "platform/canvas/linux/native.h"

#include <algorithm>

namespace vexmor::platform {

TextLayoutCache::Layout TextLayoutCache::Get(const Font& font, std::string_view text, int width,
                                             PangoAlignment alignment) {
  // A clock of calls: each hit or new entry stamps lastUse with it, so the smallest stamp marks
  // the least recently used entry.
  ++uses_;
  for (Entry& entry : entries_) {
    if (entry.context == font.Backend().context.get() && entry.width == width && entry.alignment == alignment &&
        entry.text == text) {
      entry.lastUse = uses_;
      // The cache keeps ownership; the pointer is valid until a later miss evicts this entry.
      return {entry.layout.get(), entry.extents};
    }
  }

  std::unique_ptr<PangoLayout, LayoutDeleter> layout(pango_layout_new(font.Backend().context.get()));
  pango_layout_set_font_description(layout.get(), font.Backend().description.get());
  pango_layout_set_text(layout.get(), text.data(), int(text.size()));
  pango_layout_set_alignment(layout.get(), alignment);
  // A negative width sets no width and no wrapping, so the layout is unbounded.
  if (width >= 0) {
    pango_layout_set_width(layout.get(), width);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  PangoRectangle extents;
  // Only the logical extents, rounded out to whole pixels, are measured; ink extents are not asked
  // for.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &extents);

  Entry fresh{font.Backend().context.get(),    std::string(text), width, alignment,
              std::move(layout), extents,           uses_};
  if (entries_.size() < kCapacity) {
    entries_.push_back(std::move(fresh));
    return {entries_.back().layout.get(), extents};
  }
  // With 48 entries, for example, a 49th distinct text overwrites the entry with the smallest
  // lastUse.
  auto oldest =
      std::min_element(entries_.begin(), entries_.end(),
                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
  *oldest = std::move(fresh);
  return {oldest->layout.get(), extents};
}

}  // namespace vexmor::platform
