// The disk filling up while a game file is downloaded and while it is expanded. The installation
// lies on a small tmpfs that the test mounts (root only; skipped where mounting is not permitted),
// filled up to the free space each case needs. The engine must report the failure as a local one,
// keep the old file, and complete the update once there is room again. A server that sends a game
// file or the launcher without end must not be the one that fills the disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "patcher/messages.h"
#include "support/gunzip/concurrent_gunzip.h"
#include "support/paths/text.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

constexpr const char* kPak = "Vexmor/data/world.pak";

class DiskFullTest : public FaultFixture {
 public:
  void SetUp() override {
    FaultFixture::SetUp();
    if (mount("vexmor-test", install.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs as the installation folder (needs root with CAP_SYS_ADMIN): "
                   << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(install.c_str(), MNT_DETACH);
  }

  // Fills the installation's file system until about `bytes` stay free.
  void LeaveFree(std::uint64_t bytes) {
    struct statvfs status {};
    ASSERT_EQ(statvfs(install.c_str(), &status), 0);
    const std::uint64_t available = std::uint64_t{status.f_bavail} * status.f_frsize;
    ASSERT_GT(available, bytes);
    const int fd = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(available - bytes)), 0);
    close(fd);
  }
  std::filesystem::path Filler() const { return install / "filler"; }
  // Fills the file system as LeaveFree does, unknown to the engine's free-space check: as when
  // another program fills the disk while the update runs.
  void FillDuringTheUpdate(std::uint64_t leftFree) {
    LeaveFree(leftFree);
    faults.ReportFreeSpace(std::numeric_limits<std::int64_t>::max());
  }
  // Every file of the installation but the version record, the log and the filler, with its contents.
  std::map<std::filesystem::path, std::string> InstalledFiles() const {
    std::map<std::filesystem::path, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(install)) {
      const auto name = item.path().filename();
      if (item.is_regular_file() && name != "Launcher.ini" && name != "Launcher.log" && item.path() != Filler()) {
        files[item.path()] = ReadFile(item.path());
      }
    }
    return files;
  }

  // The published game installed at version 1, with `file` changed by one byte since; version 2
  // published. Returns the sizes of the file and of its compressed copy.
  std::pair<std::uint64_t, std::uint64_t> InstallThenPublishAChange(const char* file = kPak) {
    changed_ = file;
    Serve({.gameVersion = 2});
    auto installer = MakeRecordingPatcher();
    EXPECT_EQ(RunUpdate(*installer), PatchStage::Finished);
    WriteInstalledVersion(platform::Env::Default(), install, 1);
    oldContents_ = ReadFile(Installed(file));
    oldContents_[1000] ^= 0x55;
    WriteFile(Installed(file), oldContents_);
    return {oldContents_.size(),
            std::filesystem::file_size(servers->tree(1) / "new_launcher/files" / (std::string(file) + ".gz"))};
  }
  // The failed attempt kept the old file and left the installation marked as not updated.
  void ExpectOldPakKept() {
    EXPECT_EQ(ReadFile(Installed(changed_)), oldContents_);
    EXPECT_EQ(InstalledVersion(), 0);
    ExpectNoExpansionLeftovers();
  }
  // With room again, the next run completes the update.
  void ExpectUpdateWithRoom() {
    std::filesystem::remove(Filler());
    auto patcher = MakeRecordingPatcher();
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
    ExpectVerifiedInstallation(2);
  }

  bool mounted_ = false;
  const char* changed_ = kPak;
  std::string oldContents_;
};

TEST_F(DiskFullTest, TooLittleRoomIsFoundBeforeAnythingIsDownloadedOrWritten) {
  const auto [pakSize, gzSize] = InstallThenPublishAChange();
  LeaveFree(pakSize / 2);  // the new copy cannot be written beside the old one
  const auto before = InstalledFiles();
  const auto fileRequests = RequestsFor(servers->server(1), "/files/").size();  // by the installation
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::LocalIssues);
  const std::wstring text = patcher->StatusText();
  EXPECT_TRUE(text.starts_with(L"Not enough free disk space: ") && text.ends_with(L" MB more are needed."))
      << WideToUtf8(text);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(RequestsFor(servers->server(1), "/files/").size(), fileRequests);
  EXPECT_EQ(InstalledFiles(), before);
  ExpectOldPakKept();
  ExpectUpdateWithRoom();
}

TEST_F(DiskFullTest, FullDuringADownloadIsALocalIssueInTheSystemsWordsAndTheOldFileStays) {
  // Only a large file's download is written to the disk as it arrives; a small one stays in memory.
  constexpr const char* kLarge = "Vexmor/data/large.pak";
  std::mt19937 random(12);
  std::string large(5 << 20, '\0');  // random: its compressed copy is large
  for (char& byte : large) byte = static_cast<char>(random());
  WriteFile(root / kLarge, large);
  const auto [size, gzSize] = InstallThenPublishAChange(kLarge);
  FillDuringTheUpdate(gzSize / 2);
  auto patcher = MakeRecordingPatcher();

  // No other address can do better: the disk is this machine's.
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::LocalIssues);
  EXPECT_EQ(patcher->StatusText(), messages::kLocalIssues);
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find("Z file Vexmor/data/large.pak: No space left on device"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failure writing output"), std::string::npos) << log;
  ExpectOldPakKept();
  ExpectUpdateWithRoom();
}

TEST_F(DiskFullTest, FullDuringAnExpansionIsALocalIssueAndTheOldFileStays) {
  const auto [pakSize, gzSize] = InstallThenPublishAChange();
  FillDuringTheUpdate(16384 + pakSize / 2);  // the download is held in memory, its expansion beside the old file does not fit
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::LocalIssues);
  EXPECT_EQ(patcher->StatusText(), messages::kLocalIssues);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, std::wstring(messages::kFilesNotUpdatedHeading) +
                                   L"\nVexmor/data/world.pak (Error: is failed to decompress)\n\n");
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  ExpectOldPakKept();
  ExpectUpdateWithRoom();
}

TEST_F(DiskFullTest, FullDuringAnExpansionWhileDownloadingIsALocalIssueAndTheOldFileStays) {
  constexpr const char* kLarge = "Vexmor/data/large.pak";
  std::mt19937 random(11);
  std::string large(5 << 20, '\0');  // random: its compressed copy is large enough to expand on the way
  for (char& byte : large) byte = static_cast<char>(random());
  WriteFile(root / kLarge, large);
  const auto [size, gzSize] = InstallThenPublishAChange(kLarge);
  FillDuringTheUpdate(gzSize + 16384 + size / 2);
  auto patcher = MakeRecordingPatcher();

  // The download and its expansion fill the disk together: whichever fails first, the disk is
  // this machine's.
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::LocalIssues) << WideToUtf8(patcher->StatusText());
  ExpectOldPakKept();
  ExpectUpdateWithRoom();
  EXPECT_TRUE(IsInstalledLikePublished(kLarge));
}

// A large download is expanded on a thread of its own, where the system's text of a failed write
// stays unless the expansion keeps it for the log.
TEST_F(DiskFullTest, AnExpansionOnAThreadOfItsOwnKeepsTheSystemsWordsForAFullDisk) {
  LeaveFree(1 << 20);
  const std::string bytes = RandomBytes(4 << 20, 13);  // no gzip: expanded as they are
  ConcurrentGunzip expansion(platform::Env::Default(), install / "expanded.pak", std::int64_t(bytes.size()));
  ASSERT_TRUE(expansion.Started());
  expansion.Feed(bytes.data(), bytes.size());
  EXPECT_FALSE(expansion.Finish());
  EXPECT_NE(expansion.Failure().find("No space left on device"), std::string::npos) << expansion.Failure();
  EXPECT_FALSE(std::filesystem::exists(install / "expanded.pak"));
}

TEST_F(DiskFullTest, AGameFileWithoutEndIsCutAtItsListedSize) {
  // Kept on the small file system, so that a download without a bound cannot fill a real disk.
  InstallThenPublishAChange();
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/data/world.pak.gz", Endless{});
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::DownloadIssues);
  // Held in memory, the download never reached the disk; in memory it never grew past its size.
  EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/data/world.pak.gz")));
  ExpectOldPakKept();
  for (int position = 1; position <= 3; ++position) servers->server(position).ClearFaults();
  ExpectUpdateWithRoom();
}

TEST_F(DiskFullTest, ALauncherWithoutEndIsCutAtItsPublishedSize) {
  WriteFile(install / "vexmor-launcher", "old launcher");
  WriteFile(dir / "published-launcher", std::string(100000, 'L'));
  Serve({.launcher = dir / "published-launcher", .launcherVersion = 154});
  servers->server(1).SetFault("/new_launcher/Vexmor.exe", Endless{});
  auto patcher = MakeRecordingPatcher();

  // A replacement that fails is silent: the game is still updated.
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(ReadFile(install / "vexmor-launcher"), "old launcher");
  EXPECT_LE(std::filesystem::file_size(install / "latest_launcher.is_downloaded"), 100000u);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
}

}  // namespace
}  // namespace vexmor::test
