// Access lists of the files the launcher writes before putting them in place.
#include "platform/system/windows/access_lists.h"

#include <aclapi.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {
namespace {

// The parts of a security descriptor must outlive it: all kept here, made once per process.
struct OwnerOnlyDescriptor {
  std::vector<std::byte> user;  // TOKEN_USER with the user's SID
  std::vector<std::byte> acl;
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

void Build(OwnerOnlyDescriptor& made) {
  if (!ReadTokenUser(made.user)) return;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(made.user.data())->User.Sid;
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  made.acl.resize(aclSize);
  auto* acl = reinterpret_cast<ACL*>(made.acl.data());
  made.valid = InitializeAcl(acl, aclSize, ACL_REVISION) &&
               AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
               InitializeSecurityDescriptor(&made.descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               SetSecurityDescriptorDacl(&made.descriptor, TRUE, acl, FALSE) &&
               SetSecurityDescriptorControl(&made.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  made.attributes = {.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = &made.descriptor,
                     .bInheritHandle = FALSE};
}

}  // namespace

SECURITY_ATTRIBUTES* OwnerOnlyAttributes() {
  // Built in place: the attributes point into the descriptor, which points into the list.
  static OwnerOnlyDescriptor made;
  static const bool built = (Build(made), made.valid);
  return built ? &made.attributes : nullptr;
}

bool InheritFolderAccess(const std::filesystem::path& path) {
  // An empty list of its own, no longer protected: only what the folder passes on remains.
  ACL empty{};
  if (!InitializeAcl(&empty, sizeof(ACL), ACL_REVISION)) return false;
  std::wstring name = path.wstring();
  return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                               &empty, nullptr) == ERROR_SUCCESS;
}

}  // namespace vexmor::platform
