// Opens, renames and removes relative to an open folder, through the native interface of the
// system, which is the only one that opens a name below a handle.
#include "platform/system/windows/native_files.h"

#include <winternl.h>

#include <cstddef>
#include <vector>

namespace vexmor::platform {
namespace {

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                      FILE_INFORMATION_CLASS);
using StatusToErrorFunction = ULONG(NTAPI*)(NTSTATUS);

// ntdll is mapped into every process before its first instruction: nothing is loaded or searched
// for here, its functions are only looked up.
struct Native {
  NtCreateFileFunction createFile = nullptr;
  NtSetInformationFileFunction setInformation = nullptr;
  StatusToErrorFunction statusToError = nullptr;
};

const Native& Functions() {
  static const Native native = [] {
    Native found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return found;
    found.createFile = reinterpret_cast<NtCreateFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
    found.setInformation = reinterpret_cast<NtSetInformationFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
    found.statusToError = reinterpret_cast<StatusToErrorFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    return found;
  }();
  return native;
}

DWORD ErrorOf(NTSTATUS status) {
  const Native& native = Functions();
  return native.statusToError ? native.statusToError(status) : ERROR_GEN_FAILURE;
}

bool IsOneName(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.size() < 32768 &&
         name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

// FileRenameInformation: the system's own layout, which FILE_RENAME_INFO of the Windows headers
// shares.
constexpr auto kRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);

}  // namespace

OpenResult OpenBelow(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, SECURITY_ATTRIBUTES* security, ULONG fileAttributes) {
  const Native& native = Functions();
  if (!native.createFile) return {{}, ERROR_PROC_NOT_FOUND};
  if (!folder || !IsOneName(name)) return {{}, ERROR_INVALID_NAME};
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder,
                             security ? security->lpSecurityDescriptor : nullptr);
  // Opened for the identification of a client only: a pipe's server at the name cannot act as
  // this process.
  SECURITY_QUALITY_OF_SERVICE quality{};
  quality.Length = sizeof(quality);
  quality.ImpersonationLevel = SecurityIdentification;
  quality.ContextTrackingMode = SECURITY_STATIC_TRACKING;
  attributes.SecurityQualityOfService = &quality;
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      native.createFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, fileAttributes, share,
                        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return {{}, ErrorOf(status)};
  return {UniqueHandle(handle), ERROR_SUCCESS};
}

bool HasOneName(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks == 1;
}

DWORD RenameByHandle(HANDLE file, HANDLE folder, std::wstring_view name, bool replace) {
  const Native& native = Functions();
  if (!native.setInformation) return ERROR_PROC_NOT_FOUND;
  if (!IsOneName(name)) return ERROR_INVALID_NAME;
  if (!HasOneName(file)) return kErrorSecondName;
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  name.copy(info->FileName, name.size());
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      native.setInformation(file, &io, info, static_cast<ULONG>(buffer.size()), kRenameInformation);
  return status < 0 ? ErrorOf(status) : ERROR_SUCCESS;
}

DWORD RemoveByHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) ? ERROR_SUCCESS
                                                                                                     : GetLastError();
}

bool IsReparsePoint(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) return true;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || tag.ReparseTag != 0;
}

std::wstring FinalPathOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return {};
  // The name of the file object, which the system gives after following every link on the way.
  // Read this way rather than through GetFinalPathNameByHandleW, which some systems cut at 260
  // characters.
  std::vector<std::byte> buffer(offsetof(FILE_NAME_INFO, FileName) + 32768 * sizeof(wchar_t));
  auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, name, static_cast<DWORD>(buffer.size()))) return {};
  return std::to_wstring(information.dwVolumeSerialNumber) + L":" +
         std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

}  // namespace vexmor::platform
