// The update engine on Windows against HTTPS update servers of the Linux side (update-servers.sh,
// a ctest fixture): a fresh installation, an update through a patch, a read-only file, a folder
// link inside the installation, the game's processes, and the launcher's replacement of itself.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "patcher/version_records.h"
#include "support/http/http_client.h"
#include "support/process/game_processes.h"
#include "tests/testlib/question_answerer.h"
#include "tests/testlib/temp_dir.h"
#include "tests/windows/windows_test_support.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;

fs::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value) ADD_FAILURE() << name << " is not set";
  return value ? fs::path(value) : fs::path();
}

// Where the fixture put its game and trees; the test fixtures of the sources.
const fs::path kServers = VEXMOR_WINDOWS_SERVERS_DIR;
const fs::path kFixtures = FromEnvironment("VEXMOR_SOURCE_DIR") / "tests/fixtures";
// The game tree, and the same game with a published launcher of version 154.
const std::string kGameUrl = "https://127.0.0.1:" + std::to_string(VEXMOR_WINDOWS_TEST_PORT_1);
const std::string kLauncherUrl = "https://127.0.0.1:" + std::to_string(VEXMOR_WINDOWS_TEST_PORT_2) + "/vexmor-bucket";

constexpr const char* kGameFiles[] = {"Vexmor/VexmorGame.exe", "Vexmor/Option.ini", "Vexmor/data/world.pak",
                                      "Vexmor/data/small.txt"};

TransferSettings TestTransfer(const std::string& authority = "test-ca.pem") {
  return {ReadFile(kFixtures / "tls" / authority), std::chrono::seconds(5)};
}

class EngineTest : public ::testing::Test {
 public:
  void SetUp() override { fs::create_directories(install); }

  PatchStage RunUpdate(const std::string& url = kGameUrl) {
    EngineConfig config;
    config.updateUrls = {url, url, url};
    config.publicKey1 = ReadFile(kFixtures / "keys/trusted-1.pub.pem");
    config.publicKey2 = ReadFile(kFixtures / "keys/trusted-2.pub.pem");
    config.transfer = TestTransfer();
    config.launcherFolder = install;
    config.modulePath = install / "Vexmor.exe";
    config.openLink = [](const std::string&) { return true; };
    config.env = env.get();
    Patcher patcher(std::move(config));
    QuestionAnswerer answerer(patcher, [](const QuestionAnswerer::Question&) { return true; });
    patcher.Run();
    questions = answerer.Questions();
    statusText = patcher.StatusText();
    return patcher.stage.load();
  }

  bool IsInstalledLikePublished(const std::string& relative) const {
    return fs::is_regular_file(install / relative) && ReadFile(install / relative) == ReadFile(kServers / "game" / relative);
  }
  int InstalledVersion() const { return ReadVersionRecords(platform::Env::Default(), install).installedVersion; }

  TempDir dir;
  fs::path install = dir / "install";
  std::unique_ptr<platform::Env> env = platform::Env::ConfinedTo(install);
  std::vector<QuestionAnswerer::Question> questions;
  std::wstring statusText;
};

TEST_F(EngineTest, InstallsAFreshFolderAndThenFindsItCurrent) {
  EXPECT_EQ(RunUpdate(), PatchStage::Finished);
  EXPECT_EQ(statusText, messages::kAllFilesUpdated);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_EQ(InstalledVersion(), 2);

  EXPECT_EQ(RunUpdate(), PatchStage::Finished);
  EXPECT_EQ(statusText, messages::kLatestInstalled);
  EXPECT_TRUE(questions.empty());
}

TEST_F(EngineTest, UpdatesAChangedFileThroughItsPatch) {
  for (const char* file : kGameFiles) {
    fs::create_directories((install / file).parent_path());
    fs::copy_file(kServers / "game-earlier" / file, install / file);
  }
  WriteInstalledVersion(platform::Env::Default(), install, 1);
  const std::size_t logged = ReadFile(kServers / "server.log").size();

  EXPECT_EQ(RunUpdate(), PatchStage::Finished);
  EXPECT_EQ(statusText, messages::kAllFilesUpdated);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_EQ(InstalledVersion(), 2);
  // The server logs a response once it is sent.
  std::string requests;
  for (int i = 0; i < 100 && requests.find("/deltas/") == std::string::npos; ++i) {
    Sleep(20);
    requests = ReadFile(kServers / "server.log").substr(logged);
  }
  EXPECT_NE(requests.find("/new_launcher/deltas/Vexmor/data/world.pak."), std::string::npos) << requests;
  EXPECT_EQ(requests.find("world.pak.gz"), std::string::npos) << requests;
}

TEST_F(EngineTest, LeavesAReadOnlyFileAloneAndUnreported) {
  WriteFile(install / "Vexmor/data/small.txt", "changed by the player");
  const auto path = install / "Vexmor/data/small.txt";
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RunUpdate(), PatchStage::Finished);
  EXPECT_EQ(ReadFile(path), "changed by the player");
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
  EXPECT_TRUE(questions.empty());
}

// What a player who moved the data folder elsewhere with a link sees: every file below it that
// needs an update fails as a local failure, and nothing is written through the link.
TEST_F(EngineTest, WritesNothingThroughAFolderLinkInsideTheInstallation) {
  fs::create_directories(dir / "elsewhere/data");
  fs::create_directories(install / "Vexmor");
  if (!MakeFolderLink(install / "Vexmor/data", dir / "elsewhere/data")) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_EQ(RunUpdate(), PatchStage::LocalIssues);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, QuestionKind::FailedFiles);
  EXPECT_NE(questions[0].text.find(L"Vexmor/data/world.pak"), std::wstring::npos);
  EXPECT_NE(questions[0].text.find(L"Vexmor/data/small.txt"), std::wstring::npos);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere/data"));
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/VexmorGame.exe"));
  EXPECT_EQ(InstalledVersion(), 0);
}

TEST_F(EngineTest, FindsAndEndsOnlyTheGameOfThisInstallation) {
  CopyStandIn(install / "Vexmor/VexmorGame.exe");
  CopyStandIn(install / "Vexmor/bin/Veld.bin");
  CopyStandIn(dir / "other/Vexmor/VexmorGame.exe");
  RunningProgram inSubfolder(install / "Vexmor/bin/Veld.bin", {"--wait"});
  RunningProgram elsewhere(dir / "other/Vexmor/VexmorGame.exe", {"--wait"});
  EXPECT_FALSE(IsGameRunning(platform::Env::Default(), install));

  RunningProgram game(install / "Vexmor/VexmorGame.exe", {"--wait"});
  EXPECT_TRUE(IsGameRunning(platform::Env::Default(), install));
  CloseGameProcesses(platform::Env::Default(), install);
  EXPECT_TRUE(game.Ends());
  EXPECT_FALSE(IsGameRunning(platform::Env::Default(), install));
  EXPECT_TRUE(elsewhere.Running());
  EXPECT_TRUE(inSubfolder.Running());
}

// The attempt ends its own process once the new launcher runs, so it runs in a program of its own.
TEST_F(EngineTest, ReplacesTheRunningLauncherAndStartsTheNewOne) {
  const auto launcher = install / "vexmor-launcher";
  CopyStandIn(launcher);
  std::ofstream(launcher, std::ios::app | std::ios::binary) << "old launcher";
  const std::string old = ReadFile(launcher);
  RunningProgram running(launcher, {"--wait"});

  const auto code = RunAndWait(VEXMOR_UPDATE_ATTEMPT_EXE,
                               {install.string(), kLauncherUrl, (kFixtures / "keys").string(),
                                (kFixtures / "tls/test-ca.pem").string()},
                               dir / "attempt.log");
  EXPECT_EQ(code, 0u) << ReadFile(dir / "attempt.log");  // ended by itself after the start
  EXPECT_EQ(ReadFile(launcher), ReadFile(VEXMOR_STAND_IN_EXE));
  EXPECT_EQ(ReadFile(install / "old_launcher.bak"), old);
  EXPECT_FALSE(fs::exists(install / "latest_launcher.is_downloaded"));
  for (int i = 0; i < 500 && ReadFile(install / "started.txt").find("-multiwindow") == std::string::npos; ++i) {
    Sleep(10);
  }
  EXPECT_EQ(ReadFile(install / "started.txt"), "--wait\n-multiwindow\n");
}

TEST(WindowsTransfer, FetchesOverHttpsAndRefusesAnUntrustedServer) {
  HttpClient client(TestTransfer());
  std::string body;
  EXPECT_EQ(client.FetchToMemory(kGameUrl + "/new_launcher/latest.txt", body, nullptr), TransferResult::TransferOk);
  EXPECT_EQ(body, ReadFile(kServers / "tree-game/new_launcher/latest.txt"));
  body.clear();
  EXPECT_EQ(client.FetchToMemory(kGameUrl + "/missing", body, nullptr), TransferResult::TransferFailed);
  EXPECT_TRUE(client.ProbeServer(kLauncherUrl));

  TempDir dir;
  const auto file = platform::Env::Default().CreateForWriting(dir / "world.pak.gz");
  ASSERT_TRUE(file);
  EXPECT_EQ(client.FetchToFile({.url = kGameUrl + "/new_launcher/files/Vexmor/data/world.pak.gz"}, *file, nullptr,
                               nullptr),
            TransferResult::TransferOk);
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(dir / "world.pak.gz"), ReadFile(kServers / "tree-game/new_launcher/files/Vexmor/data/world.pak.gz"));

  HttpClient untrusting(TestTransfer("untrusted-ca.pem"));
  EXPECT_EQ(untrusting.FetchToMemory(kGameUrl + "/new_launcher/latest.txt", body, nullptr),
            TransferResult::TransferFailed);
}

// The test authority in the user's store of trusted roots while it lives. Windows asks the user to
// confirm such an addition, Wine does not: this runs under Wine only.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pem) {
    DWORD size = 0;
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::string der(size, '\0');
    CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                         nullptr, nullptr);
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store_ ||
        !CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                          CERT_STORE_ADD_REPLACE_EXISTING, &added_)) {
      added_ = nullptr;
      return;
    }
    // Written out now, for the programs started meanwhile.
    CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    BYTE hash[20];
    DWORD hashSize = sizeof hash;
    CertGetCertificateContextProperty(added_, CERT_SHA1_HASH_PROP_ID, hash, &hashSize);
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    key_ = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    for (DWORD i = 0; i < hashSize; ++i) key_ += {kHex[hash[i] >> 4], kHex[hash[i] & 15]};
  }
  ~TrustedRoot() {
    if (added_) CertDeleteCertificateFromStore(added_);  // also frees the context
    if (store_) CertCloseStore(store_, 0);
    // Wine leaves a committed certificate's key behind; on Windows it is gone already.
    if (!key_.empty()) RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
  }
  bool Added() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
  std::wstring key_;
};

// Without an authority of its own, a transfer trusts what the Windows certificate store trusts.
// Each attempt runs in a program of its own: Wine reads the store once per process.
TEST(WindowsTransfer, WithoutABuiltInAuthorityTrustsTheSystemStore) {
  TempDir dir;
  const auto attempt = [&](const fs::path& install) {
    fs::create_directories(install);
    return RunAndWait(VEXMOR_UPDATE_ATTEMPT_EXE,
                      {install.string(), kGameUrl, (kFixtures / "keys").string(), (dir / "no-authority.pem").string()},
                      dir / "attempt.log");
  };
  const auto pak = "Vexmor/data/world.pak";
  EXPECT_EQ(attempt(dir / "untrusted"), 3u);
  EXPECT_FALSE(fs::exists(dir / "untrusted" / pak));
  {
    TrustedRoot root(ReadFile(kFixtures / "tls/test-ca.pem"));
    ASSERT_TRUE(root.Added());
    EXPECT_EQ(attempt(dir / "trusted"), 3u);
  }
  EXPECT_TRUE(ReadFile(dir / "trusted" / pak) == ReadFile(kServers / "game" / pak)) << ReadFile(dir / "attempt.log");
}

}  // namespace
}  // namespace vexmor::test
