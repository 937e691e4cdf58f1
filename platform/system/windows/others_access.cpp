#include "platform/system/windows/others_access.h"

#include <sddl.h>

#include <array>
#include <cstddef>

namespace vexmor::platform {
namespace {

// The owner of the system's own folders (Program Files, the drive root).
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  std::array<std::byte, SECURITY_MAX_SID_SIZE> storage{};
  DWORD size = static_cast<DWORD>(storage.size());
  return CreateWellKnownSid(type, nullptr, storage.data(), &size) && EqualSid(sid, storage.data());
}

bool IsAdministration(PSID sid) {
  PSID installer = nullptr;
  const bool isInstaller = ConvertStringSidToSidW(kTrustedInstaller, &installer) && EqualSid(sid, installer);
  LocalFree(installer);
  return isInstaller || IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid);
}

// CREATOR OWNER in an entry of the object itself stands for nobody (it names whoever makes what
// inherits it); OWNER RIGHTS stands for the owner, who is judged on its own.
bool StandsForTheOwner(PSID sid) { return IsWellKnown(sid, WinCreatorOwnerSid) || IsWellKnown(sid, WinCreatorOwnerRightsSid); }

}  // namespace

bool OthersMay(PSECURITY_DESCRIPTOR descriptor, ACCESS_MASK rights) {
  PSID owner = nullptr;
  PACL list = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted)) {
    return true;
  }
  if (!owner || !IsAdministration(owner) || !present || !list) return true;
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for what is made below, not for this
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
    // Both kinds share the layout up to the SID; a callback entry's condition is taken as met.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = &allowed->SidStart;
    ACCESS_MASK mask = allowed->Mask;
    MapGenericMask(&mask, &mapping);
    if ((mask & rights) != 0 && !IsAdministration(sid) && !StandsForTheOwner(sid)) return true;
  }
  return false;
}

}  // namespace vexmor::platform
