// The flushes of the Windows Env and File.
#include <windows.h>

#include <string>

#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/windows_env.h"
#include "platform/system/windows/windows_file.h"

namespace vexmor::platform {

bool WindowsFile::Flush() { return FlushFileBuffers(handle_.Get()) != 0; }

void WindowsFile::StartWriteback() {}

// NTFS records names in its journal: a rename is durable with the journal, and a folder cannot be
// flushed on its own anyway.
bool WindowsEnv::FlushFolder(const std::filesystem::path&) { return true; }

bool WindowsEnv::FlushFileSystem(const std::filesystem::path& folder) {
  wchar_t mount[MAX_PATH + 1];
  if (!GetVolumePathNameW(folder.c_str(), mount, MAX_PATH + 1)) return false;
  // "C:\" names the volume as "\\.\C:"; a volume mounted in a folder has a GUID name instead.
  wchar_t volume[MAX_PATH + 1];
  if (!GetVolumeNameForVolumeMountPointW(mount, volume, MAX_PATH + 1)) return false;
  std::wstring device(volume);
  if (!device.empty() && device.back() == L'\\') device.pop_back();  // the volume itself, not its root folder
  const UniqueHandle handle(CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
  return handle && FlushFileBuffers(handle.Get()) != 0;
}

}  // namespace vexmor::platform
