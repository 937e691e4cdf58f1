// The free space of the Windows Env, and the volumes it is measured on.
#include <windows.h>

#include <limits>
#include <string>

#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/windows_env.h"

namespace vexmor::platform {

std::optional<std::int64_t> WindowsEnv::FreeSpace(const std::filesystem::path& folder) {
  // A share's folder must end in a separator; any other folder may.
  std::wstring name = folder.wstring();
  if (!name.empty() && name.back() != L'\\' && name.back() != L'/') name += L'\\';
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  // The bytes available to this user, after disk quotas, not the volume's free bytes.
  if (!GetDiskFreeSpaceExW(name.c_str(), &available, &total, nullptr)) return std::nullopt;
  if (total.QuadPart == 0) return std::nullopt;  // a volume that does not know its size
  constexpr auto kMost = static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(available.QuadPart < kMost ? available.QuadPart : kMost);
}

std::optional<std::uint64_t> WindowsEnv::VolumeOf(const std::filesystem::path& folder) {
  // Opened without any access, only to ask about it; a junction on the way is followed to the
  // volume it leads to.
  const UniqueHandle handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!handle || !GetFileInformationByHandle(handle.Get(), &information)) return std::nullopt;
  return information.dwVolumeSerialNumber;
}

}  // namespace vexmor::platform
