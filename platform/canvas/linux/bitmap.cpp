/*
 * Implements Bitmap on a cairo image surface held in Native, so every accessor asks the surface
 * for its size, format, stride and data. Images come from Create (ARGB32), from DecodePng (cairo's
 * PNG stream reader, fed from memory by ReadBytes) or from Scaled, and each one is wrapped by
 * FromSurface. PixelAt and Pixels flush the surface before reading, so drawing still pending
 * reaches memory before any bytes are taken.
 */
#include "platform/canvas/bitmap.h"

#include <cairo.h>

#include <cstring>

#include "platform/canvas/linux/native.h"

namespace vexmor::platform {
namespace {

// Cursor for cairo's read callback over the PNG bytes; offset counts the bytes already handed out.
struct ByteReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<ByteReader*>(closure);
  // Offset never exceeds the span's size, so the subtraction cannot wrap. A request for more bytes
  // than remain returns a read error, and the decode then fails.
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bitmap::Bitmap(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
Bitmap::~Bitmap() = default;

namespace {

Bitmap FromSurface(detail::SurfacePtr surface) {
  return Bitmap(std::make_unique<Bitmap::Native>(Bitmap::Native{std::move(surface)}));
}

}  // namespace

Bitmap Bitmap::Create(int width, int height) {
  return FromSurface(detail::SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)));
}

std::optional<Bitmap> Bitmap::DecodePng(std::span<const std::uint8_t> bytes) {
  ByteReader reader{bytes};
  detail::SurfacePtr surface(cairo_image_surface_create_from_png_stream(&ReadBytes, &reader));
  // cairo reports a failed decode through the surface's status rather than a null pointer, so the
  // status is checked before the surface is wrapped.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  return FromSurface(std::move(surface));
}

int Bitmap::Width() const { return cairo_image_surface_get_width(native_->surface.get()); }
int Bitmap::Height() const { return cairo_image_surface_get_height(native_->surface.get()); }

Bitmap Bitmap::Scaled(int width, int height) const {
  // The new surface takes the source's format, so an RGB24 image stays without alpha.
  const cairo_format_t format = cairo_image_surface_get_format(native_->surface.get());
  detail::SurfacePtr target(cairo_image_surface_create(format, width, height));
  // An empty source or target skips painting, which also avoids dividing by zero in the scale
  // factors; the result is then a blank surface of the requested size.
  if (width > 0 && height > 0 && Width() > 0 && Height() > 0) {
    detail::CairoPtr cr(cairo_create(target.get()));
    // The factors map source pixels onto target pixels; for example, 100x50 scaled to 200x25 gives
    // x times 2 and y times 0.5.
    cairo_scale(cr.get(), double(width) / Width(), double(height) / Height());
    cairo_set_source_surface(cr.get(), native_->surface.get(), 0, 0);
    // Repeat the edge pixels outward so the borders do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    // SOURCE replaces the target's pixels instead of blending over them, so the copy's alpha
    // equals the source's.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
  }
  cairo_surface_flush(target.get());
  return FromSurface(std::move(target));
}

std::uint32_t Bitmap::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(native_->surface.get());
  const auto* row = cairo_image_surface_get_data(native_->surface.get()) +
                    std::size_t(y) * cairo_image_surface_get_stride(native_->surface.get());
  std::uint32_t pixel;
  std::memcpy(&pixel, row + std::size_t(x) * 4, 4);
  // In RGB24 the top byte of each 4-byte pixel is unused, so it is forced to 0xFF to read as
  // opaque.
  if (cairo_image_surface_get_format(native_->surface.get()) != CAIRO_FORMAT_ARGB32) pixel |= 0xFF000000u;
  return pixel;
}

Bitmap::PixelView Bitmap::Pixels() const {
  cairo_surface_flush(native_->surface.get());
  return {cairo_image_surface_get_data(native_->surface.get()), Width(), Height(),
          cairo_image_surface_get_stride(native_->surface.get())};
}

bool Bitmap::SavePng(const std::filesystem::path& file) const {
  return cairo_surface_write_to_png(native_->surface.get(), file.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace vexmor::platform
