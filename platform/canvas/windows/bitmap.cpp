#include "platform/canvas/bitmap.h"

#include <climits>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/canvas/windows/native.h"

namespace vexmor::platform {
namespace {

namespace gp = detail::gp;

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An image of width x height over new memory, every pixel transparent black; empty when the
// memory cannot be had.
std::unique_ptr<Bitmap::Native> NewImage(int width, int height) {
  auto native = std::make_unique<Bitmap::Native>();
  native->session = GdiplusSession::Acquire();
  if (width <= 0 || height <= 0 || width > (INT_MAX / 4) / height) return native;
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow)
                                             std::uint8_t[std::size_t(width) * 4 * height]());
  if (!pixels) return native;
  Gdiplus::GpBitmap* bitmap = nullptr;
  gp::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppPARGB, pixels.get(),
                                &bitmap);
  if (!bitmap) return native;
  native->pixels = std::move(pixels);
  native->width = width;
  native->height = height;
  native->bitmap.reset(bitmap);
  return native;
}

// A stream over a movable global memory block that holds a copy of the bytes and is freed with the
// stream; none when the block or the stream cannot be made.
detail::StreamPtr StreamOver(std::span<const std::uint8_t> bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return nullptr;
  void* target = GlobalLock(block);
  if (!target) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(target, bytes.data(), bytes.size());
  GlobalUnlock(block);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  return detail::StreamPtr(stream);
}

std::optional<CLSID> PngEncoder() {
  UINT count = 0;
  UINT size = 0;
  if (gp::GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0) return std::nullopt;
  // The codec records are followed by the strings they point to, all in one buffer.
  std::vector<Gdiplus::ImageCodecInfo> buffer(size / sizeof(Gdiplus::ImageCodecInfo) + 1);
  if (gp::GdipGetImageEncoders(count, size, buffer.data()) != Gdiplus::Ok) return std::nullopt;
  for (UINT i = 0; i < count; ++i) {
    const WCHAR* mime = buffer[i].MimeType;
    if (mime && std::wstring_view(mime) == L"image/png") return buffer[i].Clsid;
  }
  return std::nullopt;
}

}  // namespace

detail::GpBitmapPtr StraightCopy(const Bitmap::Native& image) {
  Gdiplus::GpBitmap* copy = nullptr;
  if (image.bitmap) {
    gp::GdipCloneBitmapAreaI(0, 0, image.width, image.height, PixelFormat32bppARGB,
                             image.bitmap.get(), &copy);
  }
  return detail::GpBitmapPtr(copy);
}

Bitmap::Bitmap(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;
Bitmap::~Bitmap() = default;

Bitmap Bitmap::Create(int width, int height) { return Bitmap(NewImage(width, height)); }

std::optional<Bitmap> Bitmap::DecodePng(std::span<const std::uint8_t> bytes) {
  // The decoder reads other formats as well; only PNG is asked for.
  if (bytes.size() < sizeof kPngSignature ||
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) != 0) {
    return std::nullopt;
  }
  const auto session = GdiplusSession::Acquire();
  // Declared before the decoded image: the stream must outlive it.
  const detail::StreamPtr stream = StreamOver(bytes);
  if (!stream) return std::nullopt;
  Gdiplus::GpBitmap* decodedRaw = nullptr;
  const Gdiplus::GpStatus status = gp::GdipCreateBitmapFromStream(stream.get(), &decodedRaw);
  const detail::GpBitmapPtr decoded(decodedRaw);
  if (status != Gdiplus::Ok || !decoded) return std::nullopt;
  UINT width = 0;
  UINT height = 0;
  gp::GdipGetImageWidth(decoded.get(), &width);
  gp::GdipGetImageHeight(decoded.get(), &height);
  auto native = NewImage(int(width), int(height));
  if (!native->bitmap) return std::nullopt;

  // Decodes the whole image now, converted into the image's own memory: a damaged file fails here
  // rather than when it is first drawn.
  Gdiplus::BitmapData data{};
  data.Width = width;
  data.Height = height;
  data.Stride = native->Stride();
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = native->pixels.get();
  const Gdiplus::GpRect all(0, 0, INT(width), INT(height));
  if (gp::GdipBitmapLockBits(decoded.get(), &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                             PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    return std::nullopt;
  }
  if (gp::GdipBitmapUnlockBits(decoded.get(), &data) != Gdiplus::Ok) return std::nullopt;
  return Bitmap(std::move(native));
}

int Bitmap::Width() const { return native_->width; }
int Bitmap::Height() const { return native_->height; }

Bitmap Bitmap::Scaled(int width, int height) const {
  auto target = NewImage(width, height);
  const detail::GpBitmapPtr source = StraightCopy(*native_);
  if (!target->bitmap || !source) return Bitmap(std::move(target));
  Gdiplus::GpGraphics* graphicsRaw = nullptr;
  gp::GdipGetImageGraphicsContext(target->bitmap.get(), &graphicsRaw);
  const detail::GraphicsPtr graphics(graphicsRaw);
  Gdiplus::GpImageAttributes* attributesRaw = nullptr;
  gp::GdipCreateImageAttributes(&attributesRaw);
  const detail::ImageAttributesPtr attributes(attributesRaw);
  // Mirror the edge pixels outward so the borders do not fade into transparency, and sample at
  // pixel centres; the pixels replace the transparent ones rather than blend over them.
  gp::GdipSetImageAttributesWrapMode(attributes.get(), Gdiplus::WrapModeTileFlipXY, 0, FALSE);
  gp::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf);
  gp::GdipSetCompositingMode(graphics.get(), Gdiplus::CompositingModeSourceCopy);
  gp::GdipDrawImageRectRectI(graphics.get(), source.get(), 0, 0, width, height, 0, 0,
                             Width(), Height(), Gdiplus::UnitPixel, attributes.get(), nullptr,
                             nullptr);
  return Bitmap(std::move(target));
}

std::uint32_t Bitmap::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  std::uint32_t pixel;
  std::memcpy(&pixel, native_->pixels.get() + std::size_t(y) * native_->Stride() + std::size_t(x) * 4, 4);
  return pixel;
}

Bitmap::PixelView Bitmap::Pixels() const {
  return {native_->pixels.get(), Width(), Height(), native_->Stride()};
}

bool Bitmap::SavePng(const std::filesystem::path& file) const {
  if (!native_->bitmap) return false;
  const std::optional<CLSID> png = PngEncoder();
  return png && gp::GdipSaveImageToFile(native_->bitmap.get(), file.c_str(), &*png, nullptr) ==
                    Gdiplus::Ok;
}

}  // namespace vexmor::platform
