#pragma once

#include <memory>

#include "platform/canvas/font_collection.h"

namespace vexmor::platform {

enum class FontWeight { Regular, Bold };

// A family of a private collection at a size in pixels (the em size) and a weight.
class Font {
 public:
  Font(const FontCollection::Family& family, float emPixels, FontWeight weight);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  float EmPixels() const { return emPixels_; }

  // The backend's font objects; complete only inside the backend.
  struct Native;
  Native& Backend() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
  float emPixels_;
};

}  // namespace vexmor::platform
