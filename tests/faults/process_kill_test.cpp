// The launcher process killed (SIGKILL: no clean-up of any kind) in the middle of an update, then
// started again. The first attempt recorded version 0 before it touched a file, so the next start
// checks every file again and ends with a verified installation; the file that was being replaced
// survives the kill unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "patcher/messages.h"
#include "support/digest/sha256_file.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

using namespace std::chrono_literals;

// One update attempt in a process of its own (the program the self-update tests use), killed at
// the end of the test at the latest.
class AttemptProcess {
 public:
  AttemptProcess(const std::filesystem::path& install, const std::string& baseUrl) {
    const std::string keys = KeyFile("trusted-1").parent_path().string();
    const std::string ca = TlsFixture("test-ca.pem").string();
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(VEXMOR_UPDATE_ATTEMPT_EXE, VEXMOR_UPDATE_ATTEMPT_EXE, install.c_str(), baseUrl.c_str(), keys.c_str(),
            ca.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AttemptProcess() {
    if (pid_ > 0 && !reaped_) Kill();
  }
  AttemptProcess(const AttemptProcess&) = delete;
  AttemptProcess& operator=(const AttemptProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() {
    int status = 0;
    if (reaped_ || waitpid(pid_, &status, WNOHANG) == 0) return !reaped_;
    reaped_ = true;
    return false;
  }
  // Kills the process; true when the kill ended it (it had not finished on its own).
  bool Kill() {
    kill(pid_, SIGKILL);
    int status = 0;
    if (reaped_ || waitpid(pid_, &status, 0) != pid_) return false;
    reaped_ = true;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Whether the expansion temporary of each of the installed files is on disk with bytes in it.
bool ExpandingAll(const std::vector<std::filesystem::path>& targets) {
  for (const auto& target : targets) {
    std::error_code error;
    const auto size = std::filesystem::file_size(target.string() + ".vexmor-new", error);
    if (error || size == 0) return false;
  }
  return true;
}

// Polls `condition` while the process runs, for at most `limit`.
bool WaitWhileRunning(AttemptProcess& process, const std::function<bool()>& condition,
                      std::chrono::milliseconds limit, std::chrono::microseconds interval) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && process.Running()) {
    if (condition()) return true;
    std::this_thread::sleep_for(interval);
  }
  return false;
}

class ProcessKillTest : public FaultFixture {};

TEST_F(ProcessKillTest, KilledDuringADownloadTheNextStartCompletesTheUpdate) {
  Serve({.gameVersion = 3});
  InstallOldFiles();
  WriteInstalledVersion(platform::Env::Default(), install, 2);
  const auto pakGz = servers->tree(1) / "new_launcher/files/Vexmor/data/world.pak.gz";
  const auto gzSize = static_cast<std::int64_t>(std::filesystem::file_size(pakGz));
  servers->server(1).SetFault("/new_launcher/files/Vexmor/data/world.pak.gz", Drip{gzSize / 20});  // 20 s

  AttemptProcess attempt(install, servers->Urls()[0]);
  ASSERT_TRUE(attempt.Started());
  // A small file's download is held in memory: the files fetched beside it show that it is under way.
  const std::string exe = "Vexmor/VexmorGame.exe";
  ASSERT_TRUE(WaitWhileRunning(
      attempt, [&] { return std::filesystem::exists(Installed(exe)) && IsInstalledLikePublished(exe); }, 30s, 5ms));
  std::this_thread::sleep_for(300ms);  // a few pieces of the dripping file arrive meanwhile
  ASSERT_TRUE(attempt.Kill());
  // The server notices that its client is gone before it serves the next start.
  ASSERT_EQ(AwaitRequests(servers->server(1), "/world.pak.gz", 1).size(), 1u);

  EXPECT_EQ(InstalledVersion(), 0);  // written before any file was touched
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/world.pak")), OldContents("Vexmor/data/world.pak"));
  EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/data/world.pak.gz")));  // nothing of it reached the disk

  servers->server(1).ClearFaults();
  auto restarted = MakeRecordingPatcher();
  EXPECT_EQ(RunUpdate(*restarted), PatchStage::Finished);
  EXPECT_EQ(restarted->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(3);
}

TEST_F(ProcessKillTest, KilledDuringAnExpansionTheNextStartCompletesTheUpdate) {
  // Large enough that expanding it takes a while, small once compressed.
  constexpr const char* kHuge = "Vexmor/data/huge.bin";
  WriteFile(root / kHuge, std::string(std::size_t{192} << 20, '\0'));
  Serve({.gameVersion = 4});
  InstallOldFiles();
  WriteFile(Installed(kHuge), OldContents(kHuge));
  const std::filesystem::path folder = Installed("Vexmor/data");

  AttemptProcess attempt(install, servers->Urls()[0]);
  ASSERT_TRUE(attempt.Started());
  // The expansion writes beside the target under a name of its own: kill as soon as it appears.
  auto expanding = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("huge.bin") && name != "huge.bin" && name != "huge.bin.gz") return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitWhileRunning(attempt, expanding, 60s, 200us));
  ASSERT_TRUE(attempt.Kill()) << "the expansion ended before the kill";

  EXPECT_EQ(InstalledVersion(), 0);
  EXPECT_EQ(ReadFile(Installed(kHuge)), OldContents(kHuge));

  auto restarted = MakeRecordingPatcher();
  EXPECT_EQ(RunUpdate(*restarted), PatchStage::Finished);
  EXPECT_EQ(restarted->StatusText(), messages::kAllFilesUpdated);
  EXPECT_EQ(Sha256FileHex(Installed(kHuge)), Sha256FileHex(root / kHuge));
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_EQ(InstalledVersion(), 4);
}

TEST_F(ProcessKillTest, KilledWhileAFileIsExpandedAsItDownloadsTheNextStartCompletesTheUpdate) {
  constexpr const char* kLarge = "Vexmor/data/large.pak";
  std::mt19937 random(11);
  std::string large(5 << 20, '\0');  // random: its compressed copy is large enough to expand on the way
  for (char& byte : large) byte = static_cast<char>(random());
  WriteFile(root / kLarge, large);
  Serve({.gameVersion = 5});
  InstallOldFiles();
  WriteFile(Installed(kLarge), OldContents(kLarge));
  servers->server(1).SetFault("/new_launcher/files/Vexmor/data/large.pak.gz", Drip{1 << 20});  // about 5 s

  AttemptProcess attempt(install, servers->Urls()[0]);
  ASSERT_TRUE(attempt.Started());
  auto expanding = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Installed("Vexmor/data"), error)) {
      const auto name = entry.path().filename().string();
      if (name.starts_with("large.pak.") && name != "large.pak.gz" && entry.file_size(error) > 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitWhileRunning(attempt, expanding, 30s, 5ms));
  ASSERT_TRUE(attempt.Kill());
  ASSERT_EQ(AwaitRequests(servers->server(1), "/large.pak.gz", 1).size(), 1u);

  EXPECT_EQ(InstalledVersion(), 0);
  EXPECT_EQ(ReadFile(Installed(kLarge)), OldContents(kLarge));

  servers->server(1).ClearFaults();
  auto restarted = MakeRecordingPatcher();
  EXPECT_EQ(RunUpdate(*restarted), PatchStage::Finished);
  EXPECT_EQ(restarted->StatusText(), messages::kAllFilesUpdated);
  EXPECT_TRUE(IsInstalledLikePublished(kLarge));
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_EQ(InstalledVersion(), 5);
}

// Two large files expand into their temporaries as they arrive; a kill leaves both. The next run
// recognises them by their names and removes them, and a run that succeeds leaves nothing beside
// the game files.
TEST_F(ProcessKillTest, KilledDuringTwoLargeDownloadsTheNextRunLeavesNoTemporary) {
  const std::vector<std::string> large = {"Vexmor/data/first.pak", "Vexmor/data/second.pak"};
  for (std::size_t i = 0; i < large.size(); ++i) {
    WriteFile(root / large[i], RandomBytes(std::size_t{8} << 20, static_cast<unsigned>(20 + i)));
  }
  Serve({.gameVersion = 6});
  InstallOldFiles();
  std::vector<std::filesystem::path> targets;
  for (const auto& path : large) {
    WriteFile(Installed(path), OldContents(path));
    targets.push_back(Installed(path));
    servers->server(1).SetFault("/new_launcher/files/" + path + ".gz", Drip{1 << 20});  // about 8 s
  }

  AttemptProcess attempt(install, servers->Urls()[0]);
  ASSERT_TRUE(attempt.Started());
  ASSERT_TRUE(WaitWhileRunning(attempt, [&] { return ExpandingAll(targets); }, 30s, 5ms));
  ASSERT_TRUE(attempt.Kill());
  ASSERT_EQ(AwaitRequests(servers->server(1), "/second.pak.gz", 1).size(), 1u);
  ASSERT_TRUE(ExpandingAll(targets)) << "the kill left the temporaries";

  servers->server(1).ClearFaults();
  auto restarted = MakeRecordingPatcher();
  EXPECT_EQ(RunUpdate(*restarted), PatchStage::Finished);
  EXPECT_EQ(restarted->StatusText(), messages::kAllFilesUpdated);
  for (const auto& path : large) EXPECT_TRUE(IsInstalledLikePublished(path)) << path;
  ExpectVerifiedInstallation(6);
}

// A patch is applied into a temporary of the new file's full size, taken at once: a kill while
// it is written leaves all of it, which the next run removes before it installs the file.
TEST_F(ProcessKillTest, KilledDuringAPatchApplyTheNextRunLeavesNoTemporary) {
  constexpr const char* kHuge = "Vexmor/data/huge.bin";
  std::string huge(std::size_t{192} << 20, '\0');  // large, yet quickly published and patched
  huge.replace(0, 3, "old");
  WriteFile(root / kHuge, huge);
  for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
    if (file.is_regular_file()) WriteFile(install / std::filesystem::relative(file.path(), root), ReadFile(file.path()));
  }
  WriteInstalledVersion(platform::Env::Default(), install, 1);
  PublishTree(root, dir / "servers" / "published", {.gameVersion = 1});
  huge.replace(0, 3, "new");
  huge.replace(huge.size() / 2, 3, "new");
  WriteFile(root / kHuge, huge);
  Serve({.gameVersion = 2});
  ASSERT_TRUE(std::filesystem::exists(servers->tree(1) / "new_launcher/deltas.txt"));

  AttemptProcess attempt(install, servers->Urls()[0]);
  ASSERT_TRUE(attempt.Started());
  const auto temporary = Installed(kHuge).string() + ".vexmor-new";
  ASSERT_TRUE(WaitWhileRunning(attempt, [&] { return std::filesystem::exists(temporary); }, 60s, 200us));
  ASSERT_TRUE(attempt.Kill()) << "the apply ended before the kill";
  ASSERT_TRUE(std::filesystem::exists(temporary));
  EXPECT_EQ(InstalledVersion(), 0);

  auto restarted = MakeRecordingPatcher();
  EXPECT_EQ(RunUpdate(*restarted), PatchStage::Finished);
  EXPECT_EQ(Sha256FileHex(Installed(kHuge)), Sha256FileHex(root / kHuge));
  EXPECT_EQ(RequestsFor(servers->server(1), "/huge.bin.gz").size(), 0u) << "the patch was used, not the .gz";
  ExpectVerifiedInstallation(2);
}

}  // namespace
}  // namespace vexmor::test
