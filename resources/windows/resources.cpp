#include "resources/resources.h"

#include <windows.h>

#include <cstring>
#include <span>
#include <vector>

// windows.h names its own FindResource; ours is the program's lookup by id.
#undef FindResource

namespace vexmor {
namespace {

// The bytes of a resource of this program; resources are mapped with the image and stay for the
// process's life.
std::span<const std::uint8_t> ModuleResource(int id, const wchar_t* type) {
  const HMODULE module = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, found)};
}

// Resource types of the system.
const wchar_t* const kRawData = MAKEINTRESOURCEW(10);
const wchar_t* const kIconImage = MAKEINTRESOURCEW(3);
const wchar_t* const kIconGroup = MAKEINTRESOURCEW(14);

// One image of an icon group: its side in pixels and the id of its icon image.
struct IconImage {
  int pixels;
  std::uint16_t imageId;
};

// The images an icon group lists, in its order (largest first, as resources/CMakeLists.txt writes
// them): a 6-byte header with the count at offset 4, then 14-byte entries with the width in their
// first byte (0 for 256) and the image id in their last two.
std::vector<IconImage> IconGroupImages(int id) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 14;
  const auto group = ModuleResource(id, kIconGroup);
  if (group.size() < kHeader) return {};
  std::uint16_t count = 0;
  std::memcpy(&count, group.data() + 4, sizeof count);
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= group.size(); ++i) {
    const std::uint8_t* entry = group.data() + kHeader + i * kEntry;
    std::uint16_t imageId = 0;
    std::memcpy(&imageId, entry + kEntry - 2, sizeof imageId);
    images.push_back({entry[0] == 0 ? 256 : entry[0], imageId});
  }
  return images;
}

}  // namespace

std::span<const std::uint8_t> FindResource(int id) {
  const auto data = ModuleResource(id, kRawData);
  if (!data.empty()) return data;
  // The icon: its largest image.
  const auto images = IconGroupImages(id);
  return images.empty() ? std::span<const std::uint8_t>() : ModuleResource(images.front().imageId, kIconImage);
}

std::span<const std::uint8_t> FindIconImage(int id, int pixels) {
  for (const IconImage& image : IconGroupImages(id)) {
    if (image.pixels == pixels) return ModuleResource(image.imageId, kIconImage);
  }
  return {};
}

std::wstring_view FindStringResource(int id) {
  // With a zero buffer size the system hands out the resource's own read-only text, which is
  // not terminated; its length is the result.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return {};
  return {text, static_cast<std::size_t>(length)};
}

}  // namespace vexmor
