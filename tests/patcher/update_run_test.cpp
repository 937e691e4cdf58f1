// Whole update runs over three real HTTPS servers: every outcome, the address rule between the
// servers, the installed-version record, questions and the news.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "patcher/disk_need.h"
#include "patcher/messages.h"
#include "support/paths/text.h"
#include "support/process/game_processes.h"
#include "tests/patcher/update_fixture.h"
#include "tests/testlib/running_copy.h"

namespace vexmor::test {
namespace {

// A text as a line of the log holds it: its line breaks are spaces.
std::string OneLine(std::string text) {
  // Lets a multi-line message be matched inside one log line, as the last expected line in
  // TheLogSaysWhyEachAddressAndEachFileFailed does with kDownloadIssues.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Adds request counters and document edits for single servers to the fixture.
class UpdateRunTest : public UpdateFixture {
 public:
  // Paths requested from a server that belong to the game files or their list.
  static int PatchRequests(TestServer& server) {
    // Counts requests, repeats included, for the checksum list, its signature or any game file;
    // the probe, the release document and the news are not counted. A zero therefore means the
    // address was not used past its release document.
    int count = 0;
    for (const auto& path : server.RequestedPaths()) {
      if (path.find("/checksums.") != std::string::npos || path.find("/files/") != std::string::npos) ++count;
    }
    return count;
  }
  // Counts fetches of the release document, so a test can see that an address was asked exactly
  // once more.
  static int ReleaseRequests(TestServer& server) {
    const auto paths = server.RequestedPaths();
    return static_cast<int>(std::count_if(paths.begin(), paths.end(),
                                          [](const std::string& path) { return path.ends_with("/latest.txt"); }));
  }
  // A path below a server's base address ("/new_launcher/...") as that server sees it.
  static std::string PathAt(int position, const std::string& path) {
    // Server 2 serves under a "/vexmor-bucket" prefix, as the fault paths set on it in these tests
    // show; the other two serve at the root.
    return (position == 2 ? "/vexmor-bucket" : "") + path;
  }
  // Gives the release document of one address another expiry and signs it again.
  void SetExpiry(int position, const std::string& expires) {
    const auto documents = servers->tree(position) / "new_launcher";
    std::string text = ReadFile(documents / "latest.txt");
    // The 10 skips the length of "expires = "; the value runs to the end of its line, so an old
    // value of any length is replaced.
    const auto start = text.find("expires = ") + 10;
    text.replace(start, text.find('\n', start) - start, expires);
    WriteFile(documents / "latest.txt", text);
    // Signed again, so the expiry alone, and not the signature, decides whether the address is
    // refused.
    Sign(documents / "latest.txt", documents / "latest.sig");
  }
  // Serves, beside the release document, an older list of one file, validly signed.
  void ServeOlderList(int position) {
    const auto documents = servers->tree(position) / "new_launcher";
    const std::string list = ReadFile(documents / "checksums.txt");
    // Keeps only the first line through its '\n', a list of one file; it is signed validly, so
    // only its mismatch with the release document's digest of the list can refuse it.
    WriteFile(documents / "checksums.txt", list.substr(0, list.find('\n') + 1));
    Sign(documents / "checksums.txt", documents / "checksums.sig");
  }
  void SetFaultEverywhere(const std::string& path, const Fault& fault) {
    // PathAt adds server 2's prefix, so one path faults the same document on every address.
    for (int position = 1; position <= 3; ++position) servers->server(position).SetFault(PathAt(position, path), fault);
  }
};

// With no probe answered, the run ends as NoServer, and no Launcher.ini (the version record) is
// created.
TEST_F(UpdateRunTest, NoServerWhenAllAddressesAreUnreachable) {
  Serve();
  for (int position = 1; position <= 3; ++position) servers->server(position).Stop();
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::NoServer);
  EXPECT_EQ(patcher->StatusText(), messages::kNoServer);
  EXPECT_FALSE(std::filesystem::exists(install / "Launcher.ini"));
}

// Address 1 is down, so the run completes from address 2, and address 3 gets no patch requests:
// addresses are tried in order, and the first that works ends the search.
TEST_F(UpdateRunTest, AnUnreachableAddressIsSkippedForTheNext) {
  Serve();
  servers->server(1).Stop();
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_GT(PatchRequests(servers->server(2)), 0);
  EXPECT_EQ(PatchRequests(servers->server(3)), 0);
}

// A 503 probe makes address 1 skipped before any patch request. Address 2's probe redirects with
// 302 to a document that exists, and the test expects that redirect to be followed and accepted.
TEST_F(UpdateRunTest, ProbeAcceptsRedirectsToOkAndRefusesErrors) {
  Serve();
  servers->server(1).SetFault("/cdn_status.txt", RespondStatus{503, "busy"});
  servers->server(2).SetFault("/vexmor-bucket/cdn_status.txt", Redirect{302, "/vexmor-bucket/new_launcher/latest.txt"});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(PatchRequests(servers->server(1)), 0);
  EXPECT_GT(PatchRequests(servers->server(2)), 0);
}

// A mirror that answers, but too slowly to ever finish, loses the run to the next address. The
// limits are shortened here; each drip would otherwise take minutes.
TEST_F(UpdateRunTest, ADrippingMirrorLosesTheRunToTheNextAddress) {
  using namespace std::chrono_literals;
  // Drip{10} sends about 10 bytes a second, below the 100 required over any 2 s window here, so
  // either the low-speed rule or the 3 s document limit ends the transfer within seconds.
  const auto shortLimits = [](EngineConfig& config) {
    config.transfer.documentTimeout = 3s;
    config.transfer.lowSpeedBytesPerSecond = 100;
    config.transfer.lowSpeedWindow = 2s;
  };
  // One small document and one large game file: each must move the run on to address 2.
  for (const char* path : {"/new_launcher/latest.sig", "/new_launcher/files/Vexmor/data/world.pak.gz"}) {
    SCOPED_TRACE(path);
    Serve();
    servers->server(1).SetFault(path, Drip{10});  // a byte every tenth of a second: never a stall
    auto patcher = MakePatcher(shortLimits);
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
    EXPECT_GT(PatchRequests(servers->server(2)), 0);
    // The servers are stopped before their folders are removed, and the installation is emptied,
    // so each path starts from a clean state.
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
  }
}

TEST_F(UpdateRunTest, SlowNewsDoesNotHoldTheAttempt) {
  using namespace std::chrono_literals;
  WriteFile(dir / "news.txt", "A\nB\nC\nhttps://example.invalid/a\n");
  Serve({.news = dir / "news.txt"});
  servers->server(1).SetFault("/new_launcher/news.txt", Drip{10});  // four seconds for the whole news
  // newsTimeout of 1 s is shorter than the drip needs, so the news is dropped (NewsText stays
  // empty), yet the run still finishes.
  auto patcher = MakePatcher([](EngineConfig& config) { config.newsTimeout = 1s; });
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"");
}

// Each tampering hits only address 1; address 2 stays valid, so the run must finish at version 3
// without one patch request to address 1.
TEST_F(UpdateRunTest, TamperedReleaseDocumentsAreNeverUsed) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& txt, const std::filesystem::path& sig)> tamper;
  } cases[] = {
      {"one byte flipped", [](auto& txt, auto&) { auto t = ReadFile(txt); t[3] ^= 0x20; WriteFile(txt, t); }},
      {"CRLF line ends",
       [](auto& txt, auto&) {
         std::string crlf;
         // Every '\n' becomes "\r\n": the text reads the same, but its bytes, and so its digest,
         // no longer match the signature.
         for (char c : ReadFile(txt)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         WriteFile(txt, crlf);
       }},
      {"Base64 signature",
       [](auto&, auto& sig) {
         // The signature is re-encoded as base64 text: the same signature in another form, which
         // the test expects to be refused.
         ASSERT_EQ(std::system(("openssl base64 -A -in '" + sig.string() + "' -out '" + sig.string() + ".b64' && mv '" +
                                sig.string() + ".b64' '" + sig.string() + "'").c_str()), 0);
       }},
      {"empty signature", [](auto&, auto& sig) { WriteFile(sig, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve({.gameVersion = 3});
    const auto documents = servers->tree(1) / "new_launcher";
    c.tamper(documents / "latest.txt", documents / "latest.sig");
    auto patcher = MakePatcher();
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_EQ(PatchRequests(servers->server(1)), 0);
    EXPECT_EQ(InstalledVersion(), 3);
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
  }
}

TEST_F(UpdateRunTest, ReleaseSignedWithAnUnknownKeyOnEveryServerFailsTheRun) {
  // No key accepts the release on any address, so the run fails before the list, Release() is not
  // valid, and no version record is written.
  Serve({.key = "untrusted"});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::ServerDataFailed);
  EXPECT_EQ(patcher->StatusText(), messages::kServerDataFailed);
  EXPECT_FALSE(patcher->Release().valid);
  EXPECT_FALSE(std::filesystem::exists(install / "Launcher.ini"));
}

// A release signed with the second trusted key is accepted like one signed with the first, and its
// news is shown as served.
TEST_F(UpdateRunTest, DocumentsSignedWithTheSecondKeyAreAccepted) {
  WriteFile(dir / "news.txt", "NEW\nHeadline\nDetail\nhttps://example.invalid/1\n");
  Serve({.key = "trusted-2", .news = dir / "news.txt"});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"NEW\nHeadline\nDetail\nhttps://example.invalid/1\n");
}

// The first run installs version 4. A second run at that recorded version must end without a patch
// request and leave Launcher.ini byte for byte. Only a repair restores the deleted small.txt, and
// the player's change to Option.ini survives even the repair.
TEST_F(UpdateRunTest, CurrentVersionEndsAtOnceUnlessRepairIsRequested) {
  Serve({.gameVersion = 4});
  auto patcher = MakePatcher();
  ASSERT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  const std::string ini = ReadFile(install / "Launcher.ini");
  WriteFile(Installed("Vexmor/Option.ini"), "changed by the player");

  auto second = MakePatcher();
  // Baseline taken after the first run, so only the second run's requests are compared.
  const int requestsBefore = PatchRequests(servers->server(1));
  EXPECT_EQ(RunUpdate(*second), PatchStage::Finished);
  EXPECT_EQ(second->StatusText(), messages::kLatestInstalled);
  EXPECT_EQ(PatchRequests(servers->server(1)), requestsBefore);
  EXPECT_EQ(ReadFile(install / "Launcher.ini"), ini);

  std::filesystem::remove(Installed("Vexmor/data/small.txt"));
  second->repairRequested = true;
  EXPECT_EQ(RunUpdate(*second), PatchStage::Finished);
  EXPECT_EQ(second->StatusText(), messages::kAllFilesUpdated);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/small.txt"));
  EXPECT_EQ(ReadFile(Installed("Vexmor/Option.ini")), "changed by the player");

  EXPECT_EQ(RunUpdate(*second), PatchStage::Finished);  // repair with nothing to do still records the version
  EXPECT_EQ(second->StatusText(), messages::kAllFilesCurrent);
  EXPECT_EQ(InstalledVersion(), 4);
}

// A record that cannot be written does not fail the run: the version stays 0, so the next run
// checks every file again instead of trusting an installation it never recorded as complete.
TEST_F(UpdateRunTest, AVersionThatCannotBeRecordedMakesTheNextRunCheckAgain) {
  Serve({.gameVersion = 4});
  // The first write records the highest version accepted, the second 0, the third would record 4.
  faults.FailNext(FaultOp::Replace, 3, install / "Launcher.ini");
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  EXPECT_EQ(InstalledVersion(), 0);

  // Version 0 makes this run check every file; the files are already current, and now the record
  // succeeds, so 4 is written.
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesCurrent);
  EXPECT_EQ(InstalledVersion(), 4);
}

// Refusing to close the game ends the run as GameRunning after exactly one CloseGame question,
// with the game still alive. Agreeing, once the window has closed the game, lets the next run
// install over it.
TEST_F(UpdateRunTest, ARunningGameIsClosedOnlyWhenTheUserAgrees) {
  Serve({.gameVersion = 2});
  RunningCopy game(Installed("Vexmor/VexmorGame.exe"));

  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher, [](const auto&) { return false; }), PatchStage::GameRunning);
  EXPECT_EQ(patcher->StatusText(), messages::kGameRunning);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, QuestionKind::CloseGame);
  EXPECT_EQ(questions[0].text, messages::kCloseGameQuestion);
  EXPECT_FALSE(game.HasEnded());
  // Refusing ends the run before the record is lowered to 0, unlike the normal run traced in
  // AVersionThatCannotBeRecordedMakesTheNextRunCheckAgain.
  EXPECT_EQ(ReadFile(install / "Launcher.ini").find("Version=0"), std::string::npos) << "no version 0 recorded";

  auto confirmClose = [this](const QuestionAnswerer::Question&) {
    CloseGameProcesses(platform::Env::Default(), install);  // what the window does before it answers "CONFIRM"
    return true;
  };
  EXPECT_EQ(RunUpdate(*patcher, confirmClose), PatchStage::Finished);
  EXPECT_TRUE(game.Ends());
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/VexmorGame.exe"));
}

// Every case faults all three addresses the same way; each must end as PatchInfoFailed with its
// own message, after patch requests to all three, with version 0.
TEST_F(UpdateRunTest, PatchInfoFailuresTryEveryAddress) {
  struct Case {
    const char* name;
    std::function<void(UpdateRunTest&)> fault;
    std::wstring_view message;
  } cases[] = {
      {"list missing",
       [](UpdateRunTest& t) { t.SetFaultEverywhere("/new_launcher/checksums.txt", RespondStatus{404, "missing"}); },
       messages::kPatchInfoFailed},
      {"signature missing",
       [](UpdateRunTest& t) { t.SetFaultEverywhere("/new_launcher/checksums.sig", RespondStatus{404, "missing"}); },
       messages::kPatchInfoSignatureFailed},
      {"list altered", [](UpdateRunTest& t) { t.SetFaultEverywhere("/new_launcher/checksums.txt", CorruptByte{2}); },
       messages::kPatchInfoVerificationFailed},
      {"signed list with a path out of the installation",
       [](UpdateRunTest& t) {
         for (int p = 1; p <= 3; ++p) {
           // Overwrites the first six characters of the list so a path climbs out of the folder;
           // EditChecksumList signs the list again and updates the release document, so only the
           // path itself is wrong.
           t.EditChecksumList(p, [](std::string list) { return list.replace(0, 6, "../../"); });
         }
       },
       messages::kPatchInfoCorrupted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve();
    c.fault(*this);
    auto patcher = MakePatcher();
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::PatchInfoFailed);
    EXPECT_EQ(patcher->StatusText(), c.message);
    EXPECT_EQ(InstalledVersion(), 0);
    for (int position = 1; position <= 3; ++position) EXPECT_GT(PatchRequests(servers->server(position)), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "Vexmor"));  // nothing written outside the installation
    // Only the servers are reset: each case fails before any file, so the installation holds
    // nothing to clear.
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
  }
}

TEST_F(UpdateRunTest, ABadListOnTheFirstAddressAndAGoodOneOnTheSecond) {
  Serve();
  // Corrupting byte 0 fails the list's check on address 1 only; address 2 supplies all four files.
  servers->server(1).SetFault("/new_launcher/checksums.txt", CorruptByte{0});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
}

// A past expiry and an unreadable one both fail their address before the list, so only address 3
// sees patch requests.
TEST_F(UpdateRunTest, AnExpiredOrUnreadableExpiryMakesTheAddressFailForTheNext) {
  Serve({.gameVersion = 3});
  SetExpiry(1, "2001-01-01T00:00:00Z");
  SetExpiry(2, "next week");
  SetExpiry(3, "2099-01-01T00:00:00Z");
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(InstalledVersion(), 3);
  EXPECT_EQ(PatchRequests(servers->server(1)), 0);
  EXPECT_EQ(PatchRequests(servers->server(2)), 0);
  EXPECT_GT(PatchRequests(servers->server(3)), 0);

  SetExpiry(3, "2001-01-01T00:00:00Z");
  // Removing Launcher.ini drops both version records, so the second run starts as a first install;
  // with all three releases expired, or unreadable, it ends as ServerDataFailed.
  std::filesystem::remove(install / "Launcher.ini");
  auto again = MakePatcher();
  EXPECT_EQ(RunUpdate(*again), PatchStage::ServerDataFailed);
  EXPECT_EQ(again->StatusText(), messages::kServerDataFailed);
}

// Each document is signed on its own: an older list, validly signed, served beside today's
// release document must not be installed under today's version.
TEST_F(UpdateRunTest, AListOfAnotherReleaseIsRefusedLikeABadSignature) {
  Serve({.gameVersion = 4});
  // With the older list only on address 1, that address is refused and address 2 installs all
  // files at version 4.
  ServeOlderList(1);
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(InstalledVersion(), 4);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;

  // With the older list on every address, the run fails with the same message as an altered list,
  // and nothing is recorded.
  for (int position = 2; position <= 3; ++position) ServeOlderList(position);
  std::filesystem::remove_all(install);
  std::filesystem::create_directories(install);
  auto refused = MakePatcher();
  EXPECT_EQ(RunUpdate(*refused), PatchStage::PatchInfoFailed);
  EXPECT_EQ(refused->StatusText(), messages::kPatchInfoVerificationFailed);
  EXPECT_EQ(InstalledVersion(), 0);
}

// A mirror replaying an older release, validly signed, must neither hold the launcher on it nor
// install its files: its address fails as with a bad signature, in every kind of run.
TEST_F(UpdateRunTest, AReleaseOlderThanTheHighestAcceptedFailsItsAddressInEveryKindOfRun) {
  // Publishes version 4, with its own small.txt, into old-tree; then installs version 5, which
  // records 5 as the highest accepted; then puts version 4 on address 1.
  const auto oldRoot = dir / "old-game";
  std::filesystem::copy(root, oldRoot, std::filesystem::copy_options::recursive);
  WriteFile(oldRoot / "Vexmor/data/small.txt", "the old release\n");
  PublishTree(oldRoot, dir / "old-tree", {.gameVersion = 4});
  Serve({.gameVersion = 5});
  auto installer = MakePatcher();
  ASSERT_EQ(RunUpdate(*installer), PatchStage::Finished);
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).highestVersion, 5);
  std::filesystem::remove_all(servers->tree(1));
  std::filesystem::copy(dir / "old-tree", servers->tree(1), std::filesystem::copy_options::recursive);

  struct Case {
    const char* name;
    bool repair;
    int installedVersion;
    std::wstring_view message;
  } cases[] = {
      {"normal run", false, 5, messages::kLatestInstalled},
      {"repair run", true, 5, messages::kAllFilesUpdated},
      {"after an unfinished update", false, 0, messages::kAllFilesUpdated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the installed record and damages small.txt, then expects address 1 to give no
    // patch request and address 2's release document to be fetched exactly once more.
    WriteInstalledVersion(platform::Env::Default(), install, c.installedVersion);
    WriteFile(Installed("Vexmor/data/small.txt"), "damaged\n");
    auto patcher = MakePatcher();
    patcher->repairRequested = c.repair;
    const int firstRequests = PatchRequests(servers->server(1));
    const auto secondReleaseRequests = ReleaseRequests(servers->server(2));
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_EQ(patcher->StatusText(), c.message);
    EXPECT_EQ(PatchRequests(servers->server(1)), firstRequests) << "nothing of the old release is fetched";
    EXPECT_EQ(ReleaseRequests(servers->server(2)),
              secondReleaseRequests + 1)
        << "the next address is asked";
    // The normal run at version 5 ends at once and leaves the damage; the repair run and the run
    // after an unfinished update check files and restore version 5's small.txt, not the old
    // release's.
    EXPECT_EQ(ReadFile(Installed("Vexmor/data/small.txt")), c.message == messages::kLatestInstalled
                                                                 ? "damaged\n"
                                                                 : ReadFile(root / "Vexmor/data/small.txt"));
    EXPECT_EQ(InstalledVersion(), 5);
  }

  // A newer version that is not validly signed is never recorded; the record is never lowered.
  std::string forged = ReadFile(servers->tree(1) / "new_launcher/latest.txt");
  // "game_version = 4" is 16 characters, replaced whole by version 9 and signed with the untrusted
  // key; addresses 2 and 3 get the old version 4 release. Address 1 fails on its signature and the
  // others as older than 5, so the run fails. small.txt keeps version 5's bytes, and the highest
  // accepted stays 5.
  forged.replace(forged.find("game_version = 4"), 16, "game_version = 9");
  WriteFile(servers->tree(1) / "new_launcher/latest.txt", forged);
  Sign(servers->tree(1) / "new_launcher/latest.txt", servers->tree(1) / "new_launcher/latest.sig", "untrusted");
  for (int position = 2; position <= 3; ++position) {
    std::filesystem::remove_all(servers->tree(position));
    std::filesystem::copy(dir / "old-tree", servers->tree(position), std::filesystem::copy_options::recursive);
  }
  WriteInstalledVersion(platform::Env::Default(), install, 0);
  auto refused = MakePatcher();
  EXPECT_EQ(RunUpdate(*refused), PatchStage::ServerDataFailed);
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/small.txt")), ReadFile(root / "Vexmor/data/small.txt"));
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).highestVersion, 5);
}

TEST_F(UpdateRunTest, FilesThatCannotBeCheckedAreAskedAboutOnEveryAddressThenAgainFromTheFirst) {
  Serve({.gameVersion = 5});
  auto installer = MakePatcher();
  ASSERT_EQ(RunUpdate(*installer), PatchStage::Finished);
  // Record 0 forces every file to be checked; removing all permissions makes world.pak fail to
  // open.
  WriteInstalledVersion(platform::Env::Default(), install, 0);
  std::filesystem::permissions(Installed("Vexmor/data/world.pak"), std::filesystem::perms::none);

  for (bool continueAnyway : {true, false}) {
    SCOPED_TRACE(continueAnyway ? "Continue anyways" : "Try again");
    auto patcher = MakePatcher();
    int asked = 0;
    // Four answers: one per address, then the first address again; then stop the cycle.
    EXPECT_EQ(RunUpdate(*patcher,
                        [&](const QuestionAnswerer::Question&) {
                          // The fourth answer sets the cancel request, so with either answer the
                          // run ends Cancelled after exactly four questions.
                          if (++asked == 4) patcher->cancelRequested = true;
                          return continueAnyway;
                        }),
              PatchStage::Cancelled);
    ASSERT_EQ(questions.size(), 4u);
    EXPECT_EQ(questions[0].kind, QuestionKind::FailedFiles);
    EXPECT_EQ(questions[0].text, std::wstring(messages::kFilesNotCheckedHeading) +
                                     L"\nVexmor/data/world.pak (Error: is failed to open for checking)\n\n");
    EXPECT_EQ(InstalledVersion(), 0);
  }

  // The answer decides the message: run on the third address only to see it.
  auto config = TestEngineConfig(servers->Urls(), install, &openedLinks);
  Patcher patcher(config);
  for (const auto& [answer, message] : {std::pair{true, messages::kNothingToUpdateSomeNotChecked},
                                        std::pair{false, messages::kFilesNotChecked}}) {
    // Each pass installs an answerer with a fixed answer before one attempt on the third address;
    // both end at FilesNotChecked, and the answer picks only the status text.
    QuestionAnswerer answerer(patcher, [answer = answer](const auto&) { return answer; });
    patcher.UpdateByDomain(servers->Urls()[2], true);
    EXPECT_EQ(patcher.stage.load(), PatchStage::FilesNotChecked);
    EXPECT_EQ(patcher.StatusText(), message);
  }
}

// Answers that never change would repeat the cycle forever: an unattended run makes one pass.
TEST_F(UpdateRunTest, WithoutRepeatingFilesThatCannotBeCheckedEndTheRunAfterTheLastAddress) {
  Serve({.gameVersion = 5});
  auto installer = MakePatcher();
  ASSERT_EQ(RunUpdate(*installer), PatchStage::Finished);
  WriteInstalledVersion(platform::Env::Default(), install, 0);
  std::filesystem::permissions(Installed("Vexmor/data/world.pak"), std::filesystem::perms::none);

  for (bool continueAnyway : {true, false}) {
    SCOPED_TRACE(continueAnyway ? "Continue anyways" : "Try again");
    auto config = TestEngineConfig(servers->Urls(), install, &openedLinks);
    // With repeatAfterFilesNotChecked off, the run ends at FilesNotChecked after the third address
    // and three questions; the cancel set on a fourth question never fires.
    config.repeatAfterFilesNotChecked = false;
    Patcher patcher(config);
    int asked = 0;
    // A run that would start again is cancelled at its fourth question, rather than left to cycle.
    EXPECT_EQ(RunUpdate(patcher,
                        [&](const auto&) {
                          if (++asked == 4) patcher.cancelRequested = true;
                          return continueAnyway;
                        }),
              PatchStage::FilesNotChecked);
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(InstalledVersion(), 0);
  }
}

TEST_F(UpdateRunTest, LocalIssuesEndTheRunAfterShowingTheList) {
  Serve();
  // A folder with content in small.txt's place stops that file from being written; the run shows
  // the list once and ends as LocalIssues, before address 2 is used.
  std::filesystem::create_directories(Installed("Vexmor/data/small.txt/inside"));  // a folder holds the place
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::LocalIssues);
  EXPECT_EQ(patcher->StatusText(), messages::kLocalIssues);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, std::wstring(messages::kFilesNotUpdatedHeading) +
                                   L"\nVexmor/data/small.txt (Error: is failed to decompress)\n\n");
  EXPECT_EQ(PatchRequests(servers->server(2)), 0);
  EXPECT_EQ(InstalledVersion(), 0);
}

TEST_F(UpdateRunTest, TooLittleFreeSpaceEndsTheAttemptBeforeAnyDownload) {
  Serve();
  auto patcher = MakePatcher();
  auto fresh = PublishedEntries(*patcher);
  // Marking every entry as needing an update models a first install for DiskSpaceNeeded.
  for (auto& entry : fresh) entry.needsUpdate = true;  // nothing installed yet
  const std::int64_t freshNeed = DiskSpaceNeeded(fresh);

  // One byte short is enough to refuse; the message rounds the shortfall up, so 1 byte shows as 1
  // MB, and no /files/ path is requested on any address.
  faults.ReportFreeSpace(freshNeed - 1);
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::LocalIssues);
  EXPECT_EQ(patcher->StatusText(), L"Not enough free disk space: 1 MB more are needed.");
  EXPECT_TRUE(questions.empty()) << "no list of failed files: no file failed";
  for (int position = 1; position <= 3; ++position) {
    for (const auto& path : servers->server(position).RequestedPaths()) {
      EXPECT_EQ(path.find("/files/"), std::string::npos) << path;
    }
  }
  EXPECT_EQ(InstalledVersion(), 0);
  EXPECT_FALSE(std::filesystem::exists(install / "Vexmor")) << "nothing written but the version record";

  // Exactly the needed amount is enough.
  faults.ReportFreeSpace(freshNeed);
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);

  // A changed file of the same size needs room only for its new copy beside the old one.
  std::string pak = ReadFile(Installed("Vexmor/data/world.pak"));
  pak[1] ^= 1;
  WriteFile(Installed("Vexmor/data/world.pak"), pak);
  // Flipping a bit of byte 1 keeps the size but changes the content; record 0 makes the next run
  // check files.
  WriteInstalledVersion(platform::Env::Default(), install, 0);
  auto changed = PublishedEntries(*patcher);
  for (auto& entry : changed) {
    entry.needsUpdate = entry.path == "Vexmor/data/world.pak";
    if (entry.needsUpdate) entry.replacedSize = static_cast<std::int64_t>(pak.size());
  }
  // One byte short refuses again and leaves the changed file untouched; the exact amount lets it
  // be replaced.
  faults.ReportFreeSpace(DiskSpaceNeeded(changed) - 1);
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::LocalIssues);
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/world.pak")), pak);
  faults.ReportFreeSpace(DiskSpaceNeeded(changed));
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
}

// A game folder may be a mount point, or a junction to another volume: the launcher folder's room
// says nothing of it.
TEST_F(UpdateRunTest, FreeSpaceIsComparedOnEachFileSystemTheFilesGoTo) {
  Serve();
  auto patcher = MakePatcher();
  std::vector<PatchEntry> data;
  std::vector<PatchEntry> rest;
  for (auto entry : PublishedEntries(*patcher)) {
    entry.needsUpdate = true;  // nothing installed yet
    (entry.path.starts_with("Vexmor/data/") ? data : rest).push_back(entry);
  }
  std::filesystem::create_directories(install / "Vexmor/data");
  // Vexmor lacks 1 byte for its own files, and Vexmor/data lacks 2 << 20 = 2,097,152 bytes (2 MiB)
  // for the data files. Together that is 2 MiB plus 1 byte, reported rounded up as 3 MB.
  faults.MountVolume(install / "Vexmor", DiskSpaceNeeded(rest) - 1);
  faults.MountVolume(install / "Vexmor/data", DiskSpaceNeeded(data) - (std::int64_t{2} << 20));

  EXPECT_EQ(RunUpdate(*patcher), PatchStage::LocalIssues);
  EXPECT_EQ(patcher->StatusText(), L"Not enough free disk space: 3 MB more are needed.") << "what both lack";
  for (int position = 1; position <= 3; ++position) {
    for (const auto& path : servers->server(position).RequestedPaths()) {
      EXPECT_EQ(path.find("/files/"), std::string::npos) << path;
    }
  }
  const std::string log = ReadFile(install / "Launcher.log");
  for (const auto& folder : {install / "Vexmor", install / "Vexmor/data"}) {
    // One log line per short file system, naming its folder.
    EXPECT_NE(log.find("Z not enough free space on the file system of " + folder.string() + ": "), std::string::npos)
        << log;
  }

  // Each volume gets exactly what its own files need, and the run completes.
  faults.MountVolume(install / "Vexmor", DiskSpaceNeeded(rest));
  faults.MountVolume(install / "Vexmor/data", DiskSpaceNeeded(data));
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished) << "each has room for its own files";
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
}

TEST_F(UpdateRunTest, AFileSystemThatCannotTellItsFreeSpaceDoesNotBlockTheUpdate) {
  Serve();
  // An unknown free space skips the comparison instead of failing the run.
  faults.ReportFreeSpace(std::nullopt);
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
}

TEST_F(UpdateRunTest, DownloadIssuesMoveOnAndAreShownOnlyOnTheLastAddress) {
  Serve();
  // Address 1 answers every game file with 404 and address 2 with 503, so the run moves on to
  // address 3 and completes without showing a list.
  servers->server(1).SetFault("/new_launcher/files/*", RespondStatus{404, "missing"});
  servers->server(2).SetFault("/vexmor-bucket/new_launcher/files/*", RespondStatus{503, "busy"});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_TRUE(questions.empty());
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;

  std::filesystem::remove_all(install);
  // With address 3 failing too, the failures are shown once, on the last address; the list is cut
  // short and ends by telling how many more there are.
  servers->server(3).SetFault("/new_launcher/files/*", RespondStatus{404, "missing"});
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::DownloadIssues);
  EXPECT_EQ(patcher->StatusText(), messages::kDownloadIssues);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_TRUE(questions[0].text.ends_with(L"\n\n... and 1 more."));
  EXPECT_EQ(InstalledVersion(), 0);
}

TEST_F(UpdateRunTest, TheLogSaysWhyEachAddressAndEachFileFailed) {
  Serve();
  // Address 1 is stopped, address 2 answers small.txt with 404, and address 3 corrupts byte 4 of
  // it. small.txt moves from 2 on to 3 from byte 0, fails its digest there, which stops downloads
  // from 3, and is last tried on address 1. Three of the four files arrive, and the run ends with
  // DownloadIssues.
  servers->server(1).Stop();
  const std::string small = "/new_launcher/files/Vexmor/data/small.txt.gz";
  servers->server(2).SetFault(PathAt(2, small), RespondStatus{404, "missing"});
  servers->server(3).SetFault(PathAt(3, small), CorruptByte{4});
  std::string echoed;
  auto patcher = MakePatcher([&](EngineConfig& config) {
    config.onLogLine = [&](const std::string& line) { echoed += line; };
    // The command line is repeated in the first line of the log.
    config.commandLine = {"--headless", "--yes"};
  });
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::DownloadIssues);

  const std::string log = ReadFile(install / "Launcher.log");
  std::string sha256;
  // The digest is taken from address 3's list, the one the mismatch line names.
  for (const auto& entry : PublishedEntries(*patcher, 3)) {
    if (entry.path == "Vexmor/data/small.txt") sha256 = entry.sha256;
  }
  const auto at = [&](int position) { return servers->server(position).BaseUrl(); };
  const std::string expected[] = {
      "Z run: launcher " + std::to_string(kLauncherVersion) + ", installed version 0 (highest release accepted 0), update, command line: --headless --yes\n",
      "Z address 1 " + at(1) + ": 1 Cannot connect to the update server. A reconnection has been started... (unreachable: "
      "Failed to connect to 127.0.0.1 port ",
      "Z release 1 without a launcher, valid until ",
      "Z, from " + at(2) + "/new_launcher\n",
      "Z file Vexmor/data/small.txt from " + at(2) + "/new_launcher: HTTP 404; on from byte 0 at " + at(3) + "/new_launcher\n",
      "Z file Vexmor/data/small.txt from " + at(3) + "/new_launcher: its download has SHA-256 ",
      ", the list names " + sha256 + "; no more files from there in this run\n",
      "Z file Vexmor/data/small.txt from " + at(1) + "/new_launcher: ",
      "Z downloaded 3 of 4 files (0 through patches, ",
      "Z address 2 " + at(2) + ": 14 ",
      "Z address 3 " + at(3) + ": 14 ",
      "Z run ended: 14 " + OneLine(WideToUtf8(messages::kDownloadIssues)) + " (installed version 0)\n",
  };
  // Each search starts after the previous match, so the fragments must appear in this order, not
  // merely somewhere in the log.
  std::size_t from = 0;
  for (const auto& text : expected) {
    const std::size_t found = log.find(text, from);
    ASSERT_NE(found, std::string::npos) << "not found in order: " << text << "\nin the log:\n" << log;
    from = found + text.size();
  }
  // onLogLine must have received exactly the text written to the log file.
  EXPECT_EQ(echoed, log) << "the lines shown as they are written are the log's";
}

TEST_F(UpdateRunTest, CancelDuringTheListOrADownloadEndsTheRunAsCancelled) {
  struct Case {
    const char* name;
    const char* slowPath;
    Fault slowness;
    PatchStage cancelDuring;
  } cases[] = {
      {"list", "/new_launcher/checksums.txt", StallAfterHeaders{}, PatchStage::FetchingPatchInfo},
      {"download", "/new_launcher/files/Vexmor/data/world.pak.gz", Drip{2000}, PatchStage::DownloadingFiles},
  };
  // The list stalls after its headers, or world.pak drips slowly, so the run stays in the named
  // stage long enough to be cancelled there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve();
    servers->server(1).SetFault(c.slowPath, c.slowness);
    auto patcher = MakePatcher();
    std::thread canceller([&] {
      // Bounded, so that a run that never gets there fails the test instead of hanging it.
      for (int i = 0; i < 2000 && patcher->stage.load() != c.cancelDuring; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      patcher->cancelRequested = true;
    });
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Cancelled);
    canceller.join();
    EXPECT_EQ(patcher->StatusText(), messages::kCancelled);
    // The run clears the request when it ends, so the same patcher could run again.
    EXPECT_FALSE(patcher->cancelRequested.load());
    EXPECT_EQ(InstalledVersion(), 0);
    EXPECT_EQ(PatchRequests(servers->server(2)), 0);
    if (c.cancelDuring == PatchStage::DownloadingFiles) {
      const std::string log = ReadFile(install / "Launcher.log");
      // The last "downloaded" summary line: files still in flight are counted as cancelled, not
      // failed.
      const std::string last = log.substr(log.rfind(" downloaded "));
      EXPECT_NE(last.find("), cancelled\n"), std::string::npos) << "the files in flight are not counted as failed: " << last;
    }
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
  }
}

// Before the checksum list a cancel request only made the running transfer fail: the run went on
// to the other addresses and ended as a server failure, or with an outcome that kept the request.
TEST_F(UpdateRunTest, ACancelBeforeTheListEndsTheRunAsCancelledWithNothingChanged) {
  struct Case {
    const char* name;
    PatchStage cancelDuring;
    // Each case starts at version 1 with an older launcher installed and a newer launcher and
    // release published, then cancels before the run, during the release document or during the
    // launcher's download. None may change the record or the launcher, leave a download marker, or
    // reach address 2.
    const char* slowPath = "";  // empty: cancelled before the run starts
    Fault slowness = {};
  } cases[] = {
      {"before the run", PatchStage::Idle},
      {"release document", PatchStage::CheckingRelease, "/new_launcher/latest.txt", StallAfterHeaders{}},
      {"launcher download", PatchStage::UpdatingLauncher, "/new_launcher/Vexmor.exe", Drip{2000}},
  };
  // 200,000 bytes at the slow drip keep the launcher download running when the cancel arrives.
  WriteFile(dir / "published-launcher", std::string(200000, 'L'));
  WriteFile(install / "vexmor-launcher", "old launcher");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteInstalledVersion(platform::Env::Default(), install, 1);
    Serve({.gameVersion = 2, .launcher = dir / "published-launcher", .launcherVersion = kLauncherVersion + 1});
    if (*c.slowPath) servers->server(1).SetFault(c.slowPath, c.slowness);
    auto patcher = MakePatcher();
    // The first case sets the request before Run, and its thread returns at once.
    if (!*c.slowPath) patcher->cancelRequested = true;
    std::thread canceller([&] {
      if (!*c.slowPath) return;
      for (int i = 0; i < 2000 && patcher->stage.load() != c.cancelDuring; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      patcher->cancelRequested = true;
    });
    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Cancelled);
    canceller.join();
    EXPECT_EQ(patcher->StatusText(), messages::kCancelled);
    EXPECT_FALSE(patcher->cancelRequested.load());
    EXPECT_EQ(InstalledVersion(), 1);
    EXPECT_EQ(ReadFile(install / "vexmor-launcher"), "old launcher");
    EXPECT_FALSE(std::filesystem::exists(install / "latest_launcher.is_downloaded"));
    EXPECT_TRUE(servers->server(2).RequestedPaths().empty()) << "no other address is tried";
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
  }
}

// Operators tell launchers and their versions apart in their logs: the probe, the documents, the
// news, the launcher's own update and the files all name the launcher.
TEST_F(UpdateRunTest, EveryRequestNamesTheLauncherItsVersionSystemAndArchitecture) {
  WriteFile(dir / "news.txt", "A\nB\nC\nhttps://example.invalid/a\n");
  WriteFile(dir / "published-launcher", "#!/bin/sh\necho the next launcher\n");
  WriteFile(install / "vexmor-launcher", "#!/bin/sh\necho this launcher\n");
  Serve({.launcher = dir / "published-launcher", .launcherVersion = kLauncherVersion + 1, .news = dir / "news.txt"});
  // A higher published launcher version makes the launcher download; a start that returns nullopt
  // lets the run go on to the files, so every kind of request reaches server 1.
  auto patcher = MakePatcher([](EngineConfig& config) {
    // As if the new launcher could not start: this run goes on to the files.
    config.startNewLauncher = [](const auto&, const auto&) -> std::optional<int> { return std::nullopt; };
  });
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);

  // The whole user agent must match: the launcher version, then Linux or Windows and a lowercase
  // architecture in parentheses.
  const std::regex launcher("Vexmor-Launcher/" + std::to_string(kLauncherVersion) + " \\((Linux|Windows); [a-z0-9_]+\\)");
  std::vector<std::string> requested;
  for (const RequestLog& request : servers->server(1).Requests()) {
    requested.push_back(request.path);
    EXPECT_TRUE(std::regex_match(request.userAgent, launcher)) << request.path << ": '" << request.userAgent << "'";
  }
  // Each of the five kinds of request must have been seen at least once on server 1.
  for (const char* path : {"/cdn_status.txt", "/new_launcher/latest.txt", "/new_launcher/news.txt",
                           "/new_launcher/Vexmor.exe", "/new_launcher/files/Vexmor/data/world.pak.gz"}) {
    EXPECT_NE(std::find(requested.begin(), requested.end(), path), requested.end()) << path;
  }
}

TEST_F(UpdateRunTest, NewsIsFetchedOnceAndKeptAcrossRuns) {
  WriteFile(dir / "news.txt", "A\r\nB\r\nC\r\nhttps://example.invalid/a\r\n");
  Serve({.news = dir / "news.txt"});
  // A 404 on every address leaves the news empty without failing the run.
  SetFaultEverywhere("/new_launcher/news.txt", RespondStatus{404, "none yet"});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"");

  for (int position = 1; position <= 3; ++position) servers->server(position).ClearFaults();
  // With the faults cleared, the news arrives byte for byte, CRLF included.
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"A\r\nB\r\nC\r\nhttps://example.invalid/a\r\n");  // CRLF kept as served

  // The same patcher keeps the news it already fetched: a changed news file on the server is not
  // shown.
  WriteFile(servers->tree(1) / "new_launcher/news.txt", "changed");
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"A\r\nB\r\nC\r\nhttps://example.invalid/a\r\n");
}

}  // namespace
}  // namespace vexmor::test
