#include "platform/system/windows/user_start.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {
namespace {

// The process of the desktop shell, opened to create processes under it; empty when none runs.
UniqueHandle OpenDesktopShell(DWORD access) {
  const HWND shellWindow = GetShellWindow();
  DWORD id = 0;
  if (!shellWindow || !GetWindowThreadProcessId(shellWindow, &id) || id == 0) return {};
  return UniqueHandle(OpenProcess(access, FALSE, id));
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    DeleteProcThreadAttributeList(list);
    delete[] reinterpret_cast<std::byte*>(list);
  }
};
using AttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// An attribute list that names `parent` as the new process's parent, which it takes its token from.
AttributeList ParentAttribute(HANDLE& parent) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* bytes = new std::byte[size];
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(bytes);
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    delete[] bytes;
    return nullptr;
  }
  AttributeList owned(list);
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent, sizeof parent, nullptr,
                                 nullptr)) {
    return nullptr;
  }
  return owned;
}

}  // namespace

bool IsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  UniqueHandle owned(token);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

std::filesystem::path DesktopShellProgram() {
  const UniqueHandle shell = OpenDesktopShell(PROCESS_QUERY_LIMITED_INFORMATION);
  if (!shell) return {};
  std::vector<wchar_t> name(32768);
  DWORD size = static_cast<DWORD>(name.size());
  if (!QueryFullProcessImageNameW(shell.Get(), 0, name.data(), &size)) return {};
  return std::filesystem::path(std::wstring(name.data(), size));
}

bool StartAsUser(const std::filesystem::path& program, std::wstring commandLine) {
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOWDEFAULT;
  DWORD flags = CREATE_NEW_PROCESS_GROUP;
  // Kept until the process is created: the attribute list points at the handle.
  UniqueHandle shell;
  HANDLE parent = nullptr;
  AttributeList attributes;
  if (IsElevated()) {
    // The shell's token is the user's own, unelevated one; a restricted copy of this process's
    // token would still carry the administrators' group (deny-only) and this integrity level.
    shell = OpenDesktopShell(PROCESS_CREATE_PROCESS);
    if (!shell) return false;
    parent = shell.Get();
    attributes = ParentAttribute(parent);
    if (!attributes) return false;
    startup.lpAttributeList = attributes.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &startup.StartupInfo, &started)) {
    return false;
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  return true;
}

}  // namespace vexmor::platform
