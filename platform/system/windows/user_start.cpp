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

// This process's token without its elevation, for when no desktop shell runs to take the user's own
// token from: the administrators' group only denies, no privilege is left but the one to pass
// through folders, and the integrity level is the user's usual medium one. Empty when any step
// fails.
UniqueHandle RestrictedToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY, &own)) {
    return {};
  }
  const UniqueHandle ownToken(own);
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(own, LUA_TOKEN | DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                             &restricted)) {
    return {};
  }
  UniqueHandle token(restricted);
  SID_IDENTIFIER_AUTHORITY labels = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID medium = nullptr;
  if (!AllocateAndInitializeSid(&labels, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0, &medium)) return {};
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Sid = medium;
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  const bool labelled =
      SetTokenInformation(token.Get(), TokenIntegrityLevel, &label, sizeof label + GetLengthSid(medium)) != 0;
  FreeSid(medium);
  return labelled ? std::move(token) : UniqueHandle();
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
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_SHOWDEFAULT;
  DWORD flags = CREATE_NEW_PROCESS_GROUP;
  PROCESS_INFORMATION started{};
  if (!IsElevated()) {
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
      return false;
    }
  } else if (UniqueHandle shell = OpenDesktopShell(PROCESS_CREATE_PROCESS)) {
    // The shell's token is the user's own, unelevated one, with everything an ordinary start from
    // the desktop has; a restricted copy of this process's token comes close but is not the same.
    HANDLE parent = shell.Get();
    const AttributeList attributes = ParentAttribute(parent);
    if (!attributes) return false;
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes.get();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &started)) {
      return false;
    }
  } else {
    const UniqueHandle token = RestrictedToken();
    if (!token || !CreateProcessAsUserW(token.Get(), program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &started)) {
      return false;
    }
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  return true;
}

}  // namespace vexmor::platform
