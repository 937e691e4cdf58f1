#include "platform/system/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/system/windows/command_line.h"
#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/user_start.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

bool OpenLink(const std::string& url) {
  if (url.empty()) return false;
  if (IsElevated()) {
    // The shell's default action would open the browser elevated: the desktop shell's program
    // (explorer.exe, the system's own when none runs) opens the address, started for the user.
    std::filesystem::path shell = DesktopShellProgram();
    if (shell.empty()) {
      wchar_t windows[MAX_PATH];
      const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
      if (length == 0 || length >= MAX_PATH) return false;
      shell = std::filesystem::path(std::wstring(windows, length)) / L"explorer.exe";
    }
    return StartAsUser(shell, CommandLineOf(shell, {url}));
  }
  // The shell may hand the address to a handler that needs COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  return result > 32;  // smaller values are the shell's error codes
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line = CommandLineOf(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWDEFAULT;
  PROCESS_INFORMATION started{};
  // No handles are inherited and the program gets a process group of its own, so that an
  // interrupt at this process's console does not reach it; it inherits the current folder.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                      nullptr, &startup, &started)) {
    return false;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  return true;
}

bool StartUserProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return StartAsUser(program, CommandLineOf(program, arguments));
}

std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::wstring line = CommandLineOf(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // This process's standard handles and console, in the same process group: the program writes
  // where this one does, and Ctrl-C at the console reaches it.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    return std::nullopt;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  DWORD status = 1;
  // A status that cannot be read counts as a failure, not a success.
  if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.Get(), &status)) {
    return 1;
  }
  return static_cast<int>(status);
}

}  // namespace vexmor::platform
