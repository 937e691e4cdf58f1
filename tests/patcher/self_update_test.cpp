// The launcher's replacement of itself, with the files on disk checked after each way it can end.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/patcher/update_fixture.h"
#include "tests/testlib/recording_timer.h"
#include "tests/testlib/test_server.h"

namespace vexmor::test {
namespace {

constexpr const char* kOldLauncher = "#!/bin/sh\necho old launcher\n";
// The published launcher records how it was started, next to itself.
constexpr const char* kNewLauncher = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/relaunched.txt\"\n";

class SelfUpdateTest : public UpdateFixture {
 public:
  void SetUp() override {
    UpdateFixture::SetUp();
    WriteFile(install / "vexmor-launcher", kOldLauncher);
    std::filesystem::permissions(install / "vexmor-launcher", std::filesystem::perms::owner_all);
  }
  void ServeLauncher(std::string_view contents, int version = kLauncherVersion + 1) {
    WriteFile(dir / "published-launcher", contents);
    Serve({.launcher = dir / "published-launcher", .launcherVersion = version});
  }
  int LauncherRequests() {
    int count = 0;
    for (const auto& path : servers->server(1).RequestedPaths()) count += path.ends_with("/Vexmor.exe");
    return count;
  }
  // Gives a key of the first address's release document another value, and signs it again.
  void EditRelease(const std::string& key, const std::function<std::string(std::string)>& edit) {
    const auto latest = servers->tree(1) / "new_launcher/latest.txt";
    std::string text = ReadFile(latest);
    const auto start = text.find(" = ", text.find(key + " = ")) + 3;
    const auto end = text.find('\n', start);
    text.replace(start, end - start, edit(text.substr(start, end - start)));
    WriteFile(latest, text);
    Sign(latest, servers->tree(1) / "new_launcher/latest.sig");
  }
  std::string Launcher() { return ReadFile(install / "vexmor-launcher"); }
  bool Exists(const char* name) { return std::filesystem::exists(install / name); }
};

// An older launcher, validly signed, is what a mirror replaying an old release would bring back.
TEST_F(SelfUpdateTest, OnlyANewerPublishedVersionIsDownloaded) {
  for (int version : {kLauncherVersion, kLauncherVersion - 1, 1, 0}) {
    if (version) {
      ServeLauncher(kNewLauncher, version);
    } else {
      Serve();  // a release document without a launcher version
    }
    auto patcher = MakePatcher();
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_EQ(LauncherRequests(), 0) << version;
    EXPECT_EQ(patcher->LauncherUpdateTitle(), L"");
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
  }
}

// A launcher published with another number than the one it was built with would otherwise replace
// itself with itself at every start, forever.
TEST_F(SelfUpdateTest, ARunningLauncherThatIsThePublishedOneIsKept) {
  WriteFile(install / "vexmor-launcher", kNewLauncher);
  ServeLauncher(kNewLauncher, kLauncherVersion + 1);
  auto config = TestEngineConfig(servers->Urls(), install, &openedLinks);
  // Were it replaced after all, a start would end this test's process: record it instead.
  bool started = false;
  config.startNewLauncher = [&](const auto&, const auto&) -> std::optional<int> {
    started = true;
    return std::nullopt;
  };
  Patcher patcher(config);
  EXPECT_EQ(RunUpdate(patcher), PatchStage::Finished);
  EXPECT_EQ(LauncherRequests(), 0);
  EXPECT_FALSE(started);
  EXPECT_EQ(patcher.LauncherUpdateTitle(), L"");
  EXPECT_EQ(Launcher(), kNewLauncher);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
}

TEST_F(SelfUpdateTest, FailuresLeaveTheOldLauncherInPlaceAndTheUpdateGoesOn) {
  const auto Value = [](std::string value) { return [value](const std::string&) { return value; }; };
  struct Case {
    const char* name;
    std::function<void(SelfUpdateTest&)> arrange;
    bool downloadRemains;
    int requests = 1;
  } cases[] = {
      {"not downloaded",
       [](SelfUpdateTest& t) { t.servers->server(1).SetFault("/new_launcher/Vexmor.exe", RespondStatus{404, "gone"}); },
       true},
      {"digest differs",
       [](SelfUpdateTest& t) { t.servers->server(1).SetFault("/new_launcher/Vexmor.exe", CorruptByte{3}); }, false},
      {"a backup is still there", [](SelfUpdateTest& t) { WriteFile(t.install / "old_launcher.bak", "older"); },
       false},
      {"the running launcher cannot be moved aside",
       [](SelfUpdateTest& t) { t.faults.FailNext(FaultOp::RenameNoReplace, 1, t.install / "old_launcher.bak"); },
       false},
      // The launcher is moved aside, then its replacement fails to take its place.
      {"the download cannot be moved into place",
       [](SelfUpdateTest& t) { t.faults.FailNext(FaultOp::RenameNoReplace, 1, t.install / "vexmor-launcher"); },
       false},
      // A launcher that no download could be checked against, or that no size bounds, is not fetched.
      {"digest published in upper case",
       [](SelfUpdateTest& t) {
         t.EditRelease("launcher_checksum", [](std::string digest) {
           for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           return digest;
         });
       },
       false, 0},
      {"no digest", [&](SelfUpdateTest& t) { t.EditRelease("launcher_checksum", Value("")); }, false, 0},
      {"digest one digit short",
       [](SelfUpdateTest& t) { t.EditRelease("launcher_checksum", [](std::string d) { return d.substr(1); }); },
       false, 0},
      {"digest with a letter beyond f",
       [](SelfUpdateTest& t) { t.EditRelease("launcher_checksum", [](std::string d) { return "g" + d.substr(1); }); },
       false, 0},
      {"no size", [&](SelfUpdateTest& t) { t.EditRelease("launcher_size", Value("")); }, false, 0},
      {"size 0", [&](SelfUpdateTest& t) { t.EditRelease("launcher_size", Value("0")); }, false, 0},
      {"size below 0", [&](SelfUpdateTest& t) { t.EditRelease("launcher_size", Value("-1")); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServeLauncher(kNewLauncher);
    auto patcher = MakePatcher();
    c.arrange(*this);
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_EQ(patcher->LauncherUpdateTitle(), L"Updating your launcher to v1.54");
    EXPECT_EQ(LauncherRequests(), c.requests);
    EXPECT_EQ(Launcher(), kOldLauncher);
    EXPECT_NE(ReadFile(install / "old_launcher.bak"), kOldLauncher);  // restored, not left as a backup
    EXPECT_EQ(Exists("latest_launcher.is_downloaded"), c.downloadRemains);
    EXPECT_FALSE(Exists("relaunched.txt"));
    EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));  // the game was still updated
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
    std::filesystem::remove(install / "latest_launcher.is_downloaded");
    std::filesystem::remove(install / "old_launcher.bak");
  }
}

TEST_F(SelfUpdateTest, ALauncherThatCannotStartIsRemovedAndTheOldOneRestored) {
  ServeLauncher("neither a script nor a program", kLauncherVersion + 1);
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(LauncherRequests(), 1);
  EXPECT_EQ(Launcher(), kOldLauncher);
  EXPECT_FALSE(Exists("old_launcher.bak"));
  EXPECT_FALSE(Exists("latest_launcher.is_downloaded"));
}

// A scanner opening the launcher just downloaded, or the running one, for a moment: both moves of
// the swap wait for it and go through.
TEST_F(SelfUpdateTest, TheSwapWaitsForALauncherHeldForAMoment) {
  ServeLauncher(kNewLauncher);
  RecordingTimer timer;
  faults.RefuseBriefly(FaultOp::RenameNoReplace, 2, install / "old_launcher.bak", timer);
  faults.RefuseBriefly(FaultOp::RenameNoReplace, 3, install / "vexmor-launcher", timer);
  std::optional<std::string> startedLauncher;
  // Reported as not started: the old launcher is restored and this process goes on.
  auto patcher = MakePatcher([&](EngineConfig& config) {
    config.startNewLauncher = [&](const auto& program, const auto&) -> std::optional<int> {
      startedLauncher = ReadFile(program);
      return std::nullopt;
    };
  });
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(startedLauncher, kNewLauncher);
  EXPECT_EQ(timer.Pauses(), (std::vector<long long>{50, 100, 50, 100, 200}));
  EXPECT_EQ(Launcher(), kOldLauncher);
}

// A download that an earlier run broke off is continued from its end; one whose kept bytes do not
// give the published digest is fetched once more from the start.
TEST_F(SelfUpdateTest, TheNewLauncherIsSwappedInStartedAndThisProcessEnds) {
  const std::string published = kNewLauncher;
  const std::size_t half = published.size() / 2;
  struct Case {
    const char* name;
    std::optional<std::string> left;  // what an earlier run left of the download
    std::vector<std::string> ranges;  // asked for by the launcher's requests, in order
  } cases[] = {
      {"nothing left", std::nullopt, {""}},
      {"the first half left", published.substr(0, half), {"bytes=" + std::to_string(half) + "-"}},
      {"a corrupt first half left", "X" + published.substr(1, half - 1), {"bytes=" + std::to_string(half) + "-", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(install / "vexmor-launcher", kOldLauncher);
    std::filesystem::permissions(install / "vexmor-launcher", std::filesystem::perms::owner_all);
    std::filesystem::remove(install / "relaunched.txt");
    if (c.left) WriteFile(install / "latest_launcher.is_downloaded", *c.left);
    ServeLauncher(kNewLauncher, 200);
    // The swap ends the process that performs it: run the attempt in a process of its own.
    const std::string command = std::string("'") + VEXMOR_UPDATE_ATTEMPT_EXE + "' '" + install.string() + "' '" +
                                servers->Urls()[0] + "' '" + KeyFile("trusted-1").parent_path().string() + "' '" +
                                TlsFixture("test-ca.pem").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Launcher(), kNewLauncher);
    EXPECT_EQ(ReadFile(install / "old_launcher.bak"), kOldLauncher);
    EXPECT_FALSE(Exists("latest_launcher.is_downloaded"));
    for (int i = 0; i < 500 && ReadFile(install / "relaunched.txt").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ReadFile(install / "relaunched.txt"), "-multiwindow\n");
    std::vector<std::string> ranges;
    for (const auto& request : servers->server(1).Requests()) {
      if (request.path.ends_with("/Vexmor.exe")) ranges.push_back(request.range);
    }
    EXPECT_EQ(ranges, c.ranges);

    Patcher next(TestEngineConfig(servers->Urls(), install));  // the next start removes the backup
    EXPECT_FALSE(Exists("old_launcher.bak"));
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
  }
}

}  // namespace
}  // namespace vexmor::test
