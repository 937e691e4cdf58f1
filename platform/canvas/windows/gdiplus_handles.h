#pragma once

// GDI+ through its flat interface, and owners for its objects.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

// windows.h names DrawTextA or DrawTextW "DrawText", which would rename Canvas::DrawText here.
#undef DrawText

namespace vexmor::platform::detail {

namespace gp = Gdiplus::DllExports;

// Every owner in this file deletes its object through the matching flat-API function, so an object
// is released however the scope that owns it ends. A bitmap is an image in GDI+, so GpBitmapPtr
// disposes of it as one.
struct ImageDeleter {
  void operator()(Gdiplus::GpImage* image) const { gp::GdipDisposeImage(image); }
};
struct GraphicsDeleter {
  void operator()(Gdiplus::GpGraphics* graphics) const { gp::GdipDeleteGraphics(graphics); }
};
struct CachedBitmapDeleter {
  void operator()(Gdiplus::GpCachedBitmap* cached) const { gp::GdipDeleteCachedBitmap(cached); }
};
// Solid fills are held and deleted as brushes.
struct BrushDeleter {
  void operator()(Gdiplus::GpBrush* brush) const { gp::GdipDeleteBrush(brush); }
};
struct PenDeleter {
  void operator()(Gdiplus::GpPen* pen) const { gp::GdipDeletePen(pen); }
};
struct StringFormatDeleter {
  void operator()(Gdiplus::GpStringFormat* format) const { gp::GdipDeleteStringFormat(format); }
};
struct FontDeleter {
  void operator()(Gdiplus::GpFont* font) const { gp::GdipDeleteFont(font); }
};
struct FontFamilyDeleter {
  void operator()(Gdiplus::GpFontFamily* family) const { gp::GdipDeleteFontFamily(family); }
};
// The flat API takes the address of the collection pointer, so the deleter passes the address of
// its own parameter.
struct FontCollectionDeleter {
  void operator()(Gdiplus::GpFontCollection* collection) const {
    gp::GdipDeletePrivateFontCollection(&collection);
  }
};
struct ImageAttributesDeleter {
  void operator()(Gdiplus::GpImageAttributes* attributes) const {
    gp::GdipDisposeImageAttributes(attributes);
  }
};
// COM objects such as the IStream are released by reference count rather than deleted; unique_ptr
// never calls a deleter with null, so no check is needed.
struct ComDeleter {
  void operator()(IUnknown* object) const { object->Release(); }
};

using GpBitmapPtr = std::unique_ptr<Gdiplus::GpBitmap, ImageDeleter>;
using GraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GraphicsDeleter>;
using CachedBitmapPtr = std::unique_ptr<Gdiplus::GpCachedBitmap, CachedBitmapDeleter>;
using BrushPtr = std::unique_ptr<Gdiplus::GpBrush, BrushDeleter>;
using PenPtr = std::unique_ptr<Gdiplus::GpPen, PenDeleter>;
using StringFormatPtr = std::unique_ptr<Gdiplus::GpStringFormat, StringFormatDeleter>;
using FontPtr = std::unique_ptr<Gdiplus::GpFont, FontDeleter>;
using FontFamilyPtr = std::unique_ptr<Gdiplus::GpFontFamily, FontFamilyDeleter>;
using FontCollectionPtr = std::unique_ptr<Gdiplus::GpFontCollection, FontCollectionDeleter>;
using ImageAttributesPtr = std::unique_ptr<Gdiplus::GpImageAttributes, ImageAttributesDeleter>;
using StreamPtr = std::unique_ptr<IStream, ComDeleter>;

}  // namespace vexmor::platform::detail
