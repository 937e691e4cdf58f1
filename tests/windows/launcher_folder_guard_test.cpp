// What an elevated start accepts to run from: who may change a folder, judged from its security
// descriptor; the refusal the player reads; own files that cannot be protected.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <filesystem>
#include <string>

#include "platform/system/windows/launcher_folder_guard.h"
#include "platform/system/windows/others_access.h"
#include "platform/system/windows/wide_text.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;
using platform::kChangeFolderRights;
using platform::kReplaceFolderRights;
using platform::kReplaceRootRights;

// TrustedInstaller, which owns the system's own folders.
#define TI L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"

bool OthersMay(const wchar_t* sddl, ACCESS_MASK rights) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  const bool may = platform::OthersMay(descriptor, rights);
  LocalFree(descriptor);
  return may;
}

TEST(OthersAccess, TellsWhetherAnybodyButAdministratorsMayChangeAFolder) {
  const struct {
    const char* name;
    const wchar_t* sddl;
    ACCESS_MASK rights;
    bool others;
  } cases[] = {
      {"Program Files", L"O:" TI "D:PAI(A;OICIIO;GA;;;" TI ")(A;;FA;;;" TI ")(A;;0x1301bf;;;SY)(A;;0x1301bf;;;BA)"
                        L"(A;;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;AC)",
       kChangeFolderRights, false},
      {"the installer's folder", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)",
       kChangeFolderRights, false},
      // Users may make folders in a drive's root, and modify what is made below it, but not move
      // what is there.
      {"a drive's root above the folder", L"O:" TI "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                                          L"(A;CI;LC;;;BU)(A;;LC;;;AU)(A;OICIIO;SDGXGWGR;;;AU)(A;OICIIO;GA;;;CO)",
       kReplaceFolderRights, false},
      {"a drive Windows formatted, above the folder", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;AU)"
                                                      L"(A;OICI;0x1200a9;;;BU)",
       kReplaceRootRights, false},
      {"a drive's root as the folder itself", L"O:" TI "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;CI;LC;;;BU)",
       kChangeFolderRights, true},
      {"a folder made below a drive's root", L"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)",
       kReplaceFolderRights, true},
      {"users' full control", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", kReplaceFolderRights, true},
      {"a generic right, mapped", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;;GA;;;WD)", kReplaceFolderRights, true},
      {"writing files only, above the folder", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;;GW;;;WD)", kReplaceFolderRights, false},
      {"writing files only, the folder itself", L"O:BAD:PAI(A;OICI;FA;;;BA)(A;;GW;;;WD)", kChangeFolderRights, true},
      {"a user's own folder", L"O:S-1-5-21-1-2-3-1001D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", kReplaceFolderRights,
       true},
      // A deny entry for some leaves the right to those it does not name.
      {"a right denied and allowed", L"O:BAD:P(D;;SD;;;IU)(A;;FA;;;BA)(A;;SD;;;AU)", kReplaceFolderRights, true},
  };
  for (const auto& c : cases) EXPECT_EQ(OthersMay(c.sddl, c.rights), c.others) << c.name;

  // No access list at all lets everybody do everything (made by hand: Wine reads
  // "D:NO_ACCESS_CONTROL" as an empty list, which lets nobody).
  SECURITY_DESCRIPTOR open{};
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
  ASSERT_TRUE(InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&open, administrators, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
  EXPECT_TRUE(platform::OthersMay(&open, kReplaceFolderRights)) << "no access list";
}

// The user's own temporary folder is one its user can change: as a launcher folder it is refused,
// and the text names it and says what to do.
TEST(LauncherFolder, AFolderItsUserCanChangeIsRefusedByName) {
  TempDir dir;
  const auto refusal = platform::CheckLauncherFolder(dir.path());
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("runs as administrator"), std::string::npos) << *refusal;
  EXPECT_NE(refusal->find("\"" + platform::WideToUtf8(dir.path().native()) + "\""), std::string::npos) << *refusal;
  EXPECT_NE(refusal->find("Install the launcher into Program Files"), std::string::npos) << *refusal;
}

TEST(OwnFiles, MissingOnesAreLeftOutAndOneWithASecondNameIsRefusedByName) {
  TempDir dir;
  WriteFile(dir / "administrators.txt", "administrators' file");
  EXPECT_EQ(platform::ProtectOwnFiles({dir / "Launcher.log", dir / "Vexmor-crash-20261213-152001.dmp"}), std::nullopt);

  ASSERT_TRUE(CreateHardLinkW((dir / "Launcher.log").c_str(), (dir / "administrators.txt").c_str(), nullptr));
  const auto refusal = platform::ProtectOwnFiles({dir / "Launcher.log"});
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find(platform::WideToUtf8((dir / "Launcher.log").native())), std::string::npos) << *refusal;
  EXPECT_NE(refusal->find("second name"), std::string::npos) << *refusal;
}

}  // namespace
}  // namespace vexmor::test
