// Update runs against trees of the content-named layout: the files a release no longer ships, and
// the record of the highest release, bound to the keys that accepted it.
#include <gtest/gtest.h>

#include "patcher/messages.h"
#include "platform/system/profile_file.h"
#include "tests/patcher/update_fixture.h"

namespace vexmor::test {
namespace {

class ContentNamedRunTest : public UpdateFixture {
 public:
  bool Exists(const std::string& relative) const { return std::filesystem::exists(Installed(relative)); }
};

TEST_F(ContentNamedRunTest, RemovedFilesGoWhileTheyAreTheVersionShippedAndThePlayersOwnStay) {
  WriteFile(root / "Vexmor/data/gone.txt", "removed in release 2\n");
  WriteFile(root / "Vexmor/data/edited.txt", "as shipped\n");
  WriteFile(root / "Vexmor/data/renamed.txt", "renamed in release 2\n");
  Serve({.gameVersion = 1, .contentNamed = true});
  auto installer = MakePatcher();
  ASSERT_EQ(RunUpdate(*installer), PatchStage::Finished);
  ASSERT_TRUE(Exists("Vexmor/data/gone.txt"));
  WriteFile(Installed("Vexmor/data/edited.txt"), "changed by the player\n");
  WriteFile(Installed("Vexmor/data/mine.txt"), "the player's own\n");

  std::filesystem::remove(root / "Vexmor/data/gone.txt");
  std::filesystem::remove(root / "Vexmor/data/edited.txt");
  std::filesystem::rename(root / "Vexmor/data/renamed.txt", root / "Vexmor/data/Renamed-2.txt");
  PublishNext({.gameVersion = 2, .contentNamed = true});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(InstalledVersion(), 2);
  EXPECT_FALSE(Exists("Vexmor/data/gone.txt"));
  EXPECT_FALSE(Exists("Vexmor/data/renamed.txt"));
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/Renamed-2.txt"));
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/edited.txt")), "changed by the player\n");
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/mine.txt")), "the player's own\n");
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find("file Vexmor/data/gone.txt is no longer published: removed"), std::string::npos) << log;
  EXPECT_NE(log.find("file Vexmor/data/edited.txt is no longer published but is not the version a release installed: kept"),
            std::string::npos)
      << log;
}

// A release signed with a version no later release can pass (a typo, or a leaked key) is left behind
// without any player editing a file: a release below it still brings a newer launcher, and a launcher
// with wholly new keys starts a new record. A rotation that keeps one key keeps the record.
TEST_F(ContentNamedRunTest, NewKeysLeaveASignedMistakeBehind) {
  const std::string current = KeySetRecord(PublicKeyPem("trusted-1"), PublicKeyPem("trusted-2"));
  EXPECT_EQ(RecordsForKeys({7, 0, 9, "aaaaaaaaaaaaaaaa," + current.substr(17)}, current).highestVersion, 9)
      << "a rotation keeping one key keeps the record";
  EXPECT_EQ(RecordsForKeys({7, 0, 9, ""}, current).highestVersion, 9) << "a record from before the keys were kept";

  WriteFile(install / "vexmor-launcher", "#!/bin/sh\necho the launcher with the old keys\n");
  std::filesystem::permissions(install / "vexmor-launcher", std::filesystem::perms::owner_all);
  WriteFile(dir / "published-launcher", "#!/bin/sh\necho the launcher with new keys\n");
  Serve({.gameVersion = 5,
         .launcher = dir / "published-launcher",
         .launcherVersion = kLauncherVersion + 1,
         .contentNamed = true});
  const auto ini = install / "Launcher.ini";
  platform::WriteProfileValue(platform::Env::Default(), ini, "Patch", "Version", "2147483647");
  platform::WriteProfileValue(platform::Env::Default(), ini, "Patch", "HighestVersion", "2147483647");

  // Under the keys that accepted the mistake: the release is refused, its newer launcher is not.
  platform::WriteProfileValue(platform::Env::Default(), ini, "Patch", "RecordKeys", current);
  bool started = false;
  auto refused = MakePatcher([&](EngineConfig& config) {
    config.startNewLauncher = [&](const auto&, const auto&) -> std::optional<int> {
      started = true;
      return std::nullopt;  // as if it could not start: the run goes on here
    };
  });
  EXPECT_EQ(RunUpdate(*refused), PatchStage::ServerDataFailed);
  EXPECT_TRUE(started) << "the newer launcher of a release below the record is installed";
  EXPECT_FALSE(IsInstalledLikePublished("Vexmor/data/world.pak"));

  // The new launcher's keys are none of those the record was kept under: a new record.
  platform::WriteProfileValue(platform::Env::Default(), ini, "Patch", "RecordKeys", "0123456789abcdef,fedcba9876543210");
  auto recovered = MakePatcher([](EngineConfig& config) {
    config.startNewLauncher = [](const auto&, const auto&) -> std::optional<int> { return std::nullopt; };
  });
  EXPECT_EQ(RunUpdate(*recovered), PatchStage::Finished);
  EXPECT_EQ(InstalledVersion(), 5);
  const VersionRecords records = ReadVersionRecords(platform::Env::Default(), install);
  EXPECT_EQ(records.highestVersion, 5);
  EXPECT_EQ(records.recordKeys, current);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
}

}  // namespace
}  // namespace vexmor::test
