/*
 * Builds a Font's Pango state from three parts: a context on the collection's own font map, so
 * only the collection's faces are found; fixed cairo font options; and a description of the
 * family, weight and absolute pixel size. Native keeps a share of the collection's state, which
 * keeps its faces loaded for as long as the font exists.
 */
#include "platform/canvas/font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/canvas/linux/font_collection_state.h"
#include "platform/canvas/linux/native.h"

namespace vexmor::platform {
namespace {

struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

}  // namespace

Font::Font(const FontCollection::Family& family, float emPixels, FontWeight weight)
    : native_(std::make_unique<Native>(Native{
          family.collection,
          detail::PangoContextPtr(pango_font_map_create_context(family.collection->fontMap.get())),
          detail::FontDescriptionPtr(pango_font_description_new())})),
      emPixels_(emPixels) {
  PangoContext* context = native_->context.get();
  PangoFontDescription* description = native_->description.get();
  // Stated explicitly so text renders the same whatever the desktop's font settings are.
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(cairo_font_options_create());
  cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options.get());

  pango_font_description_set_family(description, family.name.c_str());
  pango_font_description_set_weight(
      description, weight == FontWeight::Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // Absolute size is given in Pango units of device pixels, so 14 pixels becomes 14 * PANGO_SCALE
  // (1024) = 14336.
  pango_font_description_set_absolute_size(description, double(emPixels) * PANGO_SCALE);
}

Font::~Font() = default;

}  // namespace vexmor::platform
