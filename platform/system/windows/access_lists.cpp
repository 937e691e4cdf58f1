// Access lists of the files the launcher writes before putting them in place.
#include "platform/system/windows/access_lists.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <vector>

#include "platform/system/windows/native_files.h"
#include "platform/system/windows/unique_handle.h"
#include "platform/system/windows/user_start.h"

namespace vexmor::platform {
namespace {

bool RunsElevated() {
  static const bool elevated = IsElevated();
  return elevated;
}

// The parts of a security descriptor must outlive it: all kept here, made once per process.
struct NewFileDescriptor {
  std::vector<std::byte> user;  // TOKEN_USER with the user's SID
  std::vector<std::byte> acl;
  std::vector<std::byte> label;  // the SACL with the integrity label
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  bool valid = false;
};

bool ReadTokenUser(std::vector<std::byte>& user) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const UniqueHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // fails, telling the size
  if (size == 0) return false;
  user.resize(size);
  return GetTokenInformation(token, TokenUser, user.data(), size, &size);
}

// A well-known SID, kept in `storage`.
PSID WellKnown(WELL_KNOWN_SID_TYPE type, std::vector<std::byte>& storage) {
  DWORD size = SECURITY_MAX_SID_SIZE;
  storage.resize(size);
  return CreateWellKnownSid(type, nullptr, storage.data(), &size) ? storage.data() : nullptr;
}

bool AllowAll(std::vector<std::byte>& storage, const std::vector<PSID>& sids) {
  DWORD size = sizeof(ACL);
  for (const PSID sid : sids) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  storage.resize(size);
  auto* acl = reinterpret_cast<ACL*>(storage.data());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return false;
  for (const PSID sid : sids) {
    if (!AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid)) return false;
  }
  return true;
}

// High: the unelevated processes (Medium) may neither write nor delete the file, whatever a
// list allows them.
bool HighLabel(std::vector<std::byte>& storage, PSID high) {
  const DWORD size = sizeof(ACL) + sizeof(SYSTEM_MANDATORY_LABEL_ACE) - sizeof(DWORD) + GetLengthSid(high);
  storage.resize(size);
  auto* acl = reinterpret_cast<ACL*>(storage.data());
  return InitializeAcl(acl, size, ACL_REVISION) &&
         AddMandatoryAce(acl, ACL_REVISION, 0, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP, high);
}

void Build(NewFileDescriptor& made) {
  if (!InitializeSecurityDescriptor(&made.descriptor, SECURITY_DESCRIPTOR_REVISION)) return;
  bool listed = false;
  if (RunsElevated()) {
    std::vector<std::byte> administrators;
    std::vector<std::byte> system;
    std::vector<std::byte> high;
    const PSID admins = WellKnown(WinBuiltinAdministratorsSid, administrators);
    const PSID local = WellKnown(WinLocalSystemSid, system);
    const PSID level = WellKnown(WinHighLabelSid, high);
    listed = admins && local && level && AllowAll(made.acl, {admins, local}) && HighLabel(made.label, level) &&
             SetSecurityDescriptorSacl(&made.descriptor, TRUE, reinterpret_cast<ACL*>(made.label.data()), FALSE);
  } else if (ReadTokenUser(made.user)) {
    listed = AllowAll(made.acl, {reinterpret_cast<const TOKEN_USER*>(made.user.data())->User.Sid});
  }
  made.valid = listed &&
               SetSecurityDescriptorDacl(&made.descriptor, TRUE, reinterpret_cast<ACL*>(made.acl.data()), FALSE) &&
               SetSecurityDescriptorControl(&made.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  made.attributes = {.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = &made.descriptor,
                     .bInheritHandle = FALSE};
}

// Owner Administrators; a list of its own: Administrators and SYSTEM everything, Users read and
// run (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE).
constexpr wchar_t kOwnFileDescriptor[] = L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)";

// Null when it cannot be made.
SECURITY_ATTRIBUTES* ProtectedAttributes() {
  static SECURITY_ATTRIBUTES attributes = [] {
    PSECURITY_DESCRIPTOR descriptor = nullptr;  // kept for the life of the process
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnFileDescriptor, SDDL_REVISION_1, &descriptor, nullptr);
    return SECURITY_ATTRIBUTES{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = descriptor,
                               .bInheritHandle = FALSE};
  }();
  return attributes.lpSecurityDescriptor ? &attributes : nullptr;
}

}  // namespace

SECURITY_ATTRIBUTES* OwnFileAttributes() { return RunsElevated() ? ProtectedAttributes() : nullptr; }

bool ProtectOwnFile(HANDLE handle) {
  const SECURITY_ATTRIBUTES* const attributes = ProtectedAttributes();
  if (!attributes) return false;
  if (!HasOneName(handle)) {
    SetLastError(kErrorSecondName);
    return false;
  }
  PSID owner = nullptr;
  PACL list = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  if (!GetSecurityDescriptorOwner(attributes->lpSecurityDescriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &list, &defaulted)) {
    return false;
  }
  const DWORD error = SetSecurityInfo(
      handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      owner, nullptr, list, nullptr);
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

bool GiveOwnFileAccess(HANDLE handle) { return RunsElevated() ? ProtectOwnFile(handle) : InheritFolderAccess(handle); }

SECURITY_ATTRIBUTES* NewFileAttributes() {
  // Built in place: the attributes point into the descriptor, which points into the lists.
  static NewFileDescriptor made;
  static const bool built = (Build(made), made.valid);
  return built ? &made.attributes : nullptr;
}

bool InheritFolderAccess(HANDLE handle) {
  if (!HasOneName(handle)) {
    SetLastError(kErrorSecondName);
    return false;
  }
  // An empty list of its own, no longer protected: only what the folder passes on remains. An
  // empty label list leaves the default, Medium.
  ACL empty{};
  ACL noLabel{};
  if (!InitializeAcl(&empty, sizeof(ACL), ACL_REVISION) || !InitializeAcl(&noLabel, sizeof(ACL), ACL_REVISION)) {
    return false;
  }
  if (SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, &empty, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // Only an elevated process gave the file a label to take away.
  return !RunsElevated() ||
         SetSecurityInfo(handle, SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, &noLabel) ==
             ERROR_SUCCESS;
}

}  // namespace vexmor::platform
