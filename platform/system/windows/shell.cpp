#include "platform/system/shell.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "platform/system/windows/command_line.h"
#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

bool OpenLink(const std::string& url) {
  if (url.empty()) return false;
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

}  // namespace vexmor::platform
