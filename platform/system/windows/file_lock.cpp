// The file locks of the Windows Env.
#include <windows.h>

#include "platform/system/system_error.h"
#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/windows_env.h"

namespace vexmor::platform {
namespace {

// The system releases a byte-range lock when its handle is closed or its process ends.
class WindowsFileLock final : public FileLock {
 public:
  explicit WindowsFileLock(UniqueHandle file) : file_(std::move(file)) {}

 private:
  UniqueHandle file_;
};

}  // namespace

LockAttempt WindowsEnv::TryLock(const std::filesystem::path& path) {
  // Shared for everything: others open the file freely, only its lock is exclusive. A reparse
  // point at the name is opened as itself, and refused below.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return Refused(LastErrorText());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.Get(), &information)) return Refused(LastErrorText());
  if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return Refused("not a regular file");
  }
  OVERLAPPED first{};  // offset 0
  if (!LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
    const DWORD error = GetLastError();
    LockAttempt busy = Refused(LastErrorText());
    busy.heldElsewhere = error == ERROR_LOCK_VIOLATION;
    return busy;
  }
  LockAttempt held;
  held.lock = std::make_unique<WindowsFileLock>(std::move(file));
  return held;
}

}  // namespace vexmor::platform
