#include <cstdint>

#include "platform/system/windows/windows_file.h"

namespace vexmor::platform {
namespace {

class WindowsFileMap final : public FileMap {
 public:
  WindowsFileMap(void* data, std::size_t size, UniqueHandle section, bool writable)
      : FileMap(static_cast<char*>(data), size), section_(std::move(section)), writable_(writable) {}
  ~WindowsFileMap() override {
    // Hands the view's changed pages to the file system's cache, where a flush of the file or of
    // its volume finds them; a view unmapped without it leaves them to the memory manager's time.
    if (writable_) FlushViewOfFile(Data(), 0);
    UnmapViewOfFile(Data());
  }

 private:
  UniqueHandle section_;
  bool writable_;
};

std::unique_ptr<FileMap> Map(HANDLE file, std::int64_t size, bool writable) {
  if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX) return nullptr;
  const auto high = static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32);
  const auto low = static_cast<DWORD>(static_cast<std::uint64_t>(size));
  UniqueHandle section(
      CreateFileMappingW(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, high, low, nullptr));
  if (!section) return nullptr;
  const auto length = static_cast<std::size_t>(size);
  void* data = MapViewOfFile(section.Get(), writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, length);
  if (!data) return nullptr;
  return std::make_unique<WindowsFileMap>(data, length, std::move(section), writable);
}

}  // namespace

std::unique_ptr<FileMap> WindowsFile::MapForReading(std::int64_t size) {
  const auto length = Size();
  if (!length || *length < size) return nullptr;
  return Map(handle_.Get(), size, false);
}

std::unique_ptr<FileMap> WindowsFile::AllocateAndMap(std::int64_t size) {
  if (size <= 0) return nullptr;
  // Setting the end allocates the clusters: a full disk fails here, not under a store through
  // the view.
  LARGE_INTEGER end{};
  end.QuadPart = size;
  if (!SetFilePointerEx(handle_.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_.Get())) return nullptr;
  return Map(handle_.Get(), size, true);
}

// Windows refuses to shorten a file while a view of it is mapped, so no access to a map can fail
// there: the work always runs to its end.
bool RunOverMaps(void (*work)(void* context), void* context) {
  work(context);
  return true;
}

}  // namespace vexmor::platform
