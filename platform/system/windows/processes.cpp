// The process operations of the Windows Env, over a Toolhelp snapshot.
#include <windows.h>
#include <tlhelp32.h>

#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/wide_text.h"
#include "platform/system/windows/windows_env.h"

namespace vexmor::platform {
namespace {

// Long enough for any path the system can give.
constexpr DWORD kMaxImagePath = 32768;

class WindowsProcess final : public Process {
 public:
  explicit WindowsProcess(UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<std::filesystem::path> ImagePath() override {
    std::wstring path(kMaxImagePath, L'\0');
    DWORD size = kMaxImagePath;
    if (!QueryFullProcessImageNameW(handle_.Get(), 0, path.data(), &size)) return std::nullopt;
    path.resize(size);
    return std::filesystem::path(path);
  }

  // Through the handle opened for the check: the process cannot have been replaced by another
  // with the same id in between.
  bool Terminate() override { return TerminateProcess(handle_.Get(), 0); }

 private:
  UniqueHandle handle_;
};

}  // namespace

std::vector<ProcessEntry> WindowsEnv::ListProcesses() {
  std::vector<ProcessEntry> processes;
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    processes.push_back({entry.th32ProcessID, WideToUtf8(entry.szExeFile)});
  }
  return processes;
}

std::unique_ptr<Process> WindowsEnv::OpenProcess(const ProcessEntry& entry, ProcessAccess access) {
  DWORD rights = PROCESS_QUERY_LIMITED_INFORMATION;
  if (access == ProcessAccess::QueryAndTerminate) rights |= PROCESS_TERMINATE;
  UniqueHandle handle(::OpenProcess(rights, FALSE, entry.id));
  if (!handle) return nullptr;
  return std::make_unique<WindowsProcess>(std::move(handle));
}

}  // namespace vexmor::platform
