#include "platform/system/windows/windows_file.h"

#include <algorithm>

namespace vexmor::platform {
namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxChunk = 1u << 30;

}  // namespace

std::optional<std::size_t> WindowsFile::ReadAt(std::int64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < size) {
    // An offset in OVERLAPPED makes the read positional; the system serialises the reads of a
    // handle opened for synchronous access, so threads do not disturb each other.
    OVERLAPPED at{};
    const auto position = static_cast<std::uint64_t>(offset) + total;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    const auto chunk = static_cast<DWORD>(std::min(size - total, kMaxChunk));
    if (!ReadFile(handle_.Get(), bytes + total, chunk, &read, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (read == 0) break;
    total += read;
  }
  return total;
}

bool WindowsFile::Write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min(size, kMaxChunk));
    if (!WriteFile(handle_.Get(), bytes, chunk, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

std::optional<std::int64_t> WindowsFile::Size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_.Get(), &size)) return std::nullopt;
  return size.QuadPart;
}

bool WindowsFile::Close() {
  if (!handle_) return false;
  return handle_.Reset();
}

}  // namespace vexmor::platform
