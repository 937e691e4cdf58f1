#pragma once

#include <windows.h>

#include "platform/canvas/bitmap.h"

namespace vexmor::platform {

// The DIB section that holds the bitmap's pixels (32 bits per pixel, top-down rows, premultiplied
// BGRA; the same memory Pixels() shows), for copying parts of the back buffer to a window with
// BitBlt from a memory device context it is selected into. The bitmap keeps ownership; null for an
// empty bitmap. GDI+ has finished drawing when the Canvas call returns.
HBITMAP DibSectionOf(const Bitmap& bitmap);

}  // namespace vexmor::platform
