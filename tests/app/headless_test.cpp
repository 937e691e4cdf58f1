// The launcher's headless mode, run as the real program with its built-in demo configuration
// against update servers on the demo addresses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "patcher/launcher_version.h"
#include "patcher/version_records.h"
#include "support/release/launcher_version_mark.h"
#include "tests/testlib/running_copy.h"
#include "tests/testlib/spawn_logged.h"
#include "tests/testlib/temp_dir.h"
#include "tests/testlib/update_servers.h"
#include "tools/server/https_server.h"

namespace vexmor::test {
namespace {

const std::filesystem::path kDemo = std::filesystem::path(VEXMOR_SOURCE_DIR) / "demo";

class HeadlessTest : public ::testing::Test {
 public:
  void SetUp() override {
    WriteFile(root / "Vexmor/VexmorGame.exe", "#!/bin/sh\n");
    WriteFile(root / "Vexmor/data/world.pak", std::string(400000, 'w'));
    std::filesystem::create_directories(install);
    std::filesystem::copy_file(VEXMOR_LAUNCHER_EXE, install / "vexmor-launcher");
  }

  void Serve(PublishOptions options = {}) {
    options.keyPath = kDemo / "keys/demo-signing-1.pem";
    PublishTree(root, dir / "tree", options);
    for (int i = 0; i < 3; ++i) {
      HttpsServerOptions server;
      server.certFile = kDemo / "tls/demo-server.pem";
      server.keyFile = kDemo / "tls/demo-server.key";
      server.root = dir / "tree";
      server.pathPrefix = i == 1 ? "/vexmor-bucket" : "";
      server.port = static_cast<std::uint16_t>(18441 + i);
      server.log = [this, i](const RequestLog&) { ++answered[i]; };
      servers[i] = std::make_unique<HttpsServer>(server);
    }
  }

  struct Result {
    int exitStatus = -1;
    std::string output;
  };

  // Runs the installed launcher with its output in a file and no terminal; `during` gets its pid.
  // A launcher still running after two minutes is killed and fails the test (status -1).
  Result RunLauncher(std::vector<std::string> arguments, const std::function<void(pid_t)>& during = {}) {
    const std::string program = (install / "vexmor-launcher").string();
    const auto output = dir / "output.txt";
    std::filesystem::remove(output);
    arguments.insert(arguments.begin(), program);
    const pid_t pid = SpawnLogged(arguments, output);
    if (pid < 0) return {};
    if (during) during(pid);
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(output)};
  }

  // Whether the program has written this text, within a minute (a sanitizer build starts slowly).
  bool Printed(const std::string& text, const std::string& outputName = "output.txt") {
    for (int i = 0; i < 6000; ++i) {
      if (ReadFile(dir / outputName).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir;
  std::filesystem::path root = dir / "game";
  std::filesystem::path install = dir / "install";
  std::array<std::unique_ptr<HttpsServer>, 3> servers;
  std::array<std::atomic<int>, 3> answered{};  // requests answered by each server
};

TEST_F(HeadlessTest, UpdatesTheInstallationAndEndsWithStatusZero) {
  Serve({.gameVersion = 12});
  const auto result = RunLauncher({"--headless", "--yes"});
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("Checking for updates...\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("All files have been successfully updated!\n"), std::string::npos) << result.output;
  EXPECT_EQ(ReadFile(install / "Vexmor/data/world.pak"), ReadFile(root / "Vexmor/data/world.pak"));
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).installedVersion, 12);
}

TEST_F(HeadlessTest, VerboseShowsTheLinesOfTheLogAsTheyAreWritten) {
  Serve();
  const auto quiet = RunLauncher({"--headless", "--yes"});
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find(" run: launcher "), std::string::npos) << quiet.output;

  std::filesystem::remove(install / "Launcher.log");
  const auto verbose = RunLauncher({"--headless", "--verbose", "--yes"});
  EXPECT_EQ(verbose.exitStatus, 0) << verbose.output;
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find(" run: launcher " + std::to_string(kLauncherVersion) + ", installed version 1 (highest release accepted 1), update, command line: "
                     "--headless --verbose --yes\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" run ended: 8 Latest version already installed! (installed version 1)\n"), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(verbose.output.find(line + "\n"), std::string::npos) << line << "\nnot in:\n" << verbose.output;
  }
}

// Status texts, log lines and questions come from the engine's threads; each is printed after
// everything that happened before it.
TEST_F(HeadlessTest, VerboseOutputIsPrintedInTheOrderItHappened) {
  Serve();
  servers[0]->SetFault("/new_launcher/files/Vexmor/data/world.pak.gz", RespondStatus{404, "missing"});
  servers[1]->SetFault("/vexmor-bucket/new_launcher/files/Vexmor/data/world.pak.gz", RespondStatus{404, "missing"});
  servers[2]->SetFault("/new_launcher/files/Vexmor/data/world.pak.gz", RespondStatus{404, "missing"});
  const auto result = RunLauncher({"--headless", "--verbose", "--yes"});
  EXPECT_EQ(result.exitStatus, 14) << result.output;
  const std::string& output = result.output;
  const auto at = [&](const std::string& text, std::size_t from = 0) {
    const std::size_t found = output.find(text, from);
    EXPECT_NE(found, std::string::npos) << text << " not in:\n" << output;
    return found;
  };
  EXPECT_LT(at("Checking for updates...\n"), at(" release 1 without a launcher")) << output;
  const std::size_t thirdDownload = at(" downloaded ", at(" downloaded ", at(" downloaded ") + 1) + 1);
  const std::size_t question = at("Following files could not be updated:");
  EXPECT_LT(at(" address 2 "), question) << output;
  EXPECT_LT(thirdDownload, question) << "the list follows the third attempt's lines\n" << output;
  EXPECT_LT(question, at(" address 3 ")) << output;
}

TEST_F(HeadlessTest, ExitStatusIsTheNumberOfTheFinalStage) {
  const auto result = RunLauncher({"--headless"});  // no update server is running
  EXPECT_EQ(result.exitStatus, 9) << result.output;
  EXPECT_NE(result.output.find("Unable to connect to update servers."), std::string::npos) << result.output;
  EXPECT_EQ(RunLauncher({"--headless", "--yes", "--no"}).exitStatus, 2);
}

TEST_F(HeadlessTest, WithoutATerminalARunningGameIsKeptUnlessYesIsGiven) {
  Serve();
  RunningCopy game(install / "Vexmor/VexmorGame.exe");

  auto result = RunLauncher({"--headless"});
  EXPECT_EQ(result.exitStatus, 11) << result.output;
  EXPECT_NE(result.output.find("You want to do this now?\n\n-> CANCEL"), std::string::npos) << result.output;
  EXPECT_FALSE(game.HasEnded());

  result = RunLauncher({"--headless", "--yes"});
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("-> CONFIRM"), std::string::npos) << result.output;
  EXPECT_TRUE(game.Ends());
}

// Ctrl-C ends the run as cancelled whatever it is doing; before the game files, nothing on disk
// has changed then, and no other address is tried.
TEST_F(HeadlessTest, InterruptAtAnyStageCancelsTheRun) {
  struct Case {
    const char* name;
    const char* slowPath;
    Fault slowness;
    const char* shownWhileSlow;
    bool gameFilesTouched;  // past the launcher, which is published only for the cases before
  } cases[] = {
      {"release document", "/new_launcher/latest.txt", StallAfterHeaders{}, "Checking for updates...", false},
      {"launcher download", "/new_launcher/Vexmor.exe", Drip{500}, "Updating your launcher to v1.54", false},
      {"game file download", "/new_launcher/files/Vexmor/data/world.pak.gz", StallAfterHeaders{},
       "Updating: world.pak", true},
  };
  WriteFile(dir / "new-launcher", std::string(100000, 'L'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gameFilesTouched) {
      Serve();
    } else {
      Serve({.launcher = dir / "new-launcher", .launcherVersion = kLauncherVersion + 1});
    }
    const std::string launcher = ReadFile(install / "vexmor-launcher");
    servers[0]->SetFault(c.slowPath, c.slowness);
    const auto result = RunLauncher({"--headless"}, [&](pid_t pid) {
      EXPECT_TRUE(Printed(c.shownWhileSlow));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGINT);
    });
    EXPECT_EQ(result.exitStatus, 16) << result.output;
    EXPECT_NE(result.output.find("Update process has been cancelled."), std::string::npos) << result.output;
    EXPECT_EQ(std::filesystem::exists(install / "Launcher.ini"), c.gameFilesTouched);
    EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).installedVersion, 0);
    EXPECT_FALSE(std::filesystem::exists(install / "Vexmor/data/world.pak"));
    EXPECT_EQ(ReadFile(install / "vexmor-launcher"), launcher);
    EXPECT_FALSE(std::filesystem::exists(install / "latest_launcher.is_downloaded"));
    EXPECT_EQ(answered[1], 0) << "no other address is tried";
    for (auto& server : servers) server.reset();
    for (auto& count : answered) count = 0;
    std::filesystem::remove_all(dir / "tree");
  }
}

// The old launcher waits for the new one, which gets every option it was given, and ends with
// its status: a script that goes on after the launcher sees the update it asked for.
TEST_F(HeadlessTest, ASelfUpdateHandsTheRunToTheNewLauncherWithTheSameOptionsAndEndsWithItsStatus) {
  WriteFile(dir / "new-launcher",
            "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/relaunched.txt\"\nsleep 1\necho the new launcher ends\nexit 14\n");
  Serve({.launcher = dir / "new-launcher", .launcherVersion = kLauncherVersion + 1});
  const auto result = RunLauncher({"--headless", "--repair", "--no"});
  EXPECT_EQ(result.exitStatus, 14) << result.output;
  EXPECT_TRUE(result.output.ends_with("the new launcher ends\n")) << result.output;
  EXPECT_EQ(ReadFile(install / "relaunched.txt"), "-multiwindow -handover --headless --repair --no\n");
  EXPECT_EQ(ReadFile(install / "vexmor-launcher"), ReadFile(dir / "new-launcher"));
}

// Unattended, every question gets the same answer again: a file that cannot be read would send
// the run round the addresses forever.
TEST_F(HeadlessTest, UnattendedFilesThatCannotBeCheckedEndTheRunAfterOnePassOverTheAddresses) {
  Serve({.gameVersion = 12});
  ASSERT_EQ(RunLauncher({"--headless"}).exitStatus, 0);
  std::filesystem::permissions(install / "Vexmor/data/world.pak", std::filesystem::perms::none);
  for (const char* answers : {"--yes", "--no", ""}) {
    SCOPED_TRACE(answers);
    std::vector<std::string> arguments{"--headless", "--repair"};
    if (*answers) arguments.emplace_back(answers);
    const auto result = RunLauncher(arguments);
    EXPECT_EQ(result.exitStatus, 13) << result.output;
    const std::string listed = "Vexmor/data/world.pak (Error: is failed to open for checking)";
    int lists = 0;
    for (auto at = result.output.find(listed); at != std::string::npos; at = result.output.find(listed, at + 1)) {
      ++lists;
    }
    EXPECT_EQ(lists, 3) << result.output;
  }
}

// Two runs on one folder would write the same files under the same temporary names.
TEST_F(HeadlessTest, ASecondRunOnTheSameFolderWaitsForTheFirstInsteadOfWritingBesideIt) {
  Serve({.gameVersion = 3});
  servers[0]->SetFault("/new_launcher/files/Vexmor/data/world.pak.gz", Drip{200});
  pid_t second = -1;
  const auto first = RunLauncher({"--headless", "--yes"}, [&](pid_t) {
    EXPECT_TRUE(Printed("Updating: world.pak"));
    second = SpawnLogged({(install / "vexmor-launcher").string(), "--headless", "--yes"}, dir / "second.txt");
    EXPECT_TRUE(Printed("Another launcher is running in this folder: waiting up to a minute for it to end...\n",
                        "second.txt"));
  });
  ASSERT_GT(second, 0);
  int status = 0;
  waitpid(second, &status, 0);
  EXPECT_EQ(first.exitStatus, 0) << first.output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "second.txt");
  EXPECT_NE(ReadFile(dir / "second.txt").find("Latest version already installed!\n"), std::string::npos)
      << "it ran once the first had ended\n" << ReadFile(dir / "second.txt");
  EXPECT_EQ(ReadFile(install / "Vexmor/data/world.pak"), ReadFile(root / "Vexmor/data/world.pak"));
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).installedVersion, 3);
}

// The new launcher of a self-update is the real program: it must get the folder from the old one,
// which waits for it, rather than wait for the folder in vain.
TEST_F(HeadlessTest, ASelfUpdateHandsTheFolderToTheNewLauncherWhichFinishesTheRun) {
  // The same program marked as the next launcher, as the publisher requires: the installed one
  // updates itself once, and the new one finds itself published.
  const auto own = LauncherVersionMark(kLauncherVersion);
  const auto next = LauncherVersionMark(kLauncherVersion + 1);
  std::string published = ReadFile(VEXMOR_LAUNCHER_EXE);
  const std::size_t mark = published.find(std::string_view(own.data(), own.size()));
  ASSERT_NE(mark, std::string::npos);
  published.replace(mark, next.size(), next.data(), next.size());
  WriteFile(dir / "new-launcher", published);
  Serve({.gameVersion = 5, .launcher = dir / "new-launcher", .launcherVersion = kLauncherVersion + 1});
  const auto result = RunLauncher({"--headless", "--yes"});
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_NE(result.output.find("All files have been successfully updated!\n"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Another launcher"), std::string::npos) << result.output;
  EXPECT_EQ(ReadFile(install / "vexmor-launcher"), ReadFile(dir / "new-launcher"));
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).installedVersion, 5);
}

}  // namespace
}  // namespace vexmor::test
