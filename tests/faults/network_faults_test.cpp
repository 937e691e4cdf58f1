// Hostile and broken update servers: transfers cut off, stalled or slow, certificates that cannot
// be verified, documents signed by a key the launcher does not know, a signed but truncated game
// file, documents without end. Each case checks the outcome the engine reports and the files on
// disk afterwards: an old file is never lost, nothing from an unverified source is used, and a
// following run over a good address ends with a verified installation.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "patcher/messages.h"
#include "support/digest/sha256_file.h"
#include "support/paths/text.h"
#include "tests/faults/fault_fixture.h"

namespace vexmor::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPak = "Vexmor/data/world.pak";
constexpr const char* kPakGz = "/new_launcher/files/Vexmor/data/world.pak.gz";
constexpr const char* kLarge = "Vexmor/data/large.pak";
constexpr const char* kLargeGz = "/new_launcher/files/Vexmor/data/large.pak.gz";

class NetworkFaultTest : public FaultFixture {
 public:
  std::int64_t ServedSize(const std::string& path, int position = 1) {
    return static_cast<std::int64_t>(std::filesystem::file_size(servers->tree(position) / path.substr(1)));
  }
  // A file large enough to be expanded while it downloads: random, so its compressed copy is too.
  void AddLargeFile() {
    std::mt19937 random(11);
    std::string bytes(5 << 20, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    WriteFile(root / kLarge, bytes);
  }
  void Restart() {
    servers.reset();
    std::filesystem::remove_all(dir / "servers");
    std::filesystem::remove_all(install);
    std::filesystem::create_directories(install);
  }
};

// A game file's transfer that breaks off goes on at once from the next address, from the first
// byte it lacks: the attempt in which it started ends the update, and the whole file's digest is
// checked.
TEST_F(NetworkFaultTest, ABrokenGameFileTransferContinuesFromTheNextAddressInTheSameAttempt) {
  struct Case {
    const char* name;
    const char* path;
    const char* file;
    bool dropped;  // at half the file; otherwise stalled after the headers, before any byte
  } cases[] = {
      {"connection dropped in the middle of a game file", kPakGz, kPak, true},
      {"connection dropped in the middle of a game file expanded while it downloads", kLargeGz, kLarge, true},
      {"server stalls past the watchdog in a game file", kPakGz, kPak, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddLargeFile();
    Serve({.gameVersion = 6});
    InstallOldFiles();
    WriteFile(Installed(kLarge), OldContents(kLarge));
    const std::int64_t size = ServedSize(c.path);
    const std::int64_t cut = c.dropped ? size / 2 : 0;
    servers->server(1).SetFault(c.path, c.dropped ? Fault{DropAfter{cut}} : Fault{StallAfterHeaders{}});
    // The watchdog is shortened only where it is what ends the transfer: a dropped connection ends
    // at once, and a short watchdog would also fire when a loaded machine holds this process back.
    auto patcher = MakeRecordingPatcher(c.dropped ? 10s : 500ms);
    std::atomic<bool> done{false};
    bool backwards = false;
    std::thread watcher([&] {
      for (std::int64_t bytes = 0; !done;) {
        const std::int64_t now = patcher->bytesDone;
        backwards = backwards || now < bytes || now > patcher->bytesTotal;
        bytes = now;
      }
    });

    EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
    done = true;
    watcher.join();
    EXPECT_FALSE(backwards) << "the byte counter never goes back nor past the total";
    EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
    ExpectVerifiedInstallation(6);
    if (c.dropped) {
      const auto first = AwaitRequests(servers->server(1), c.path, 1);
      ASSERT_EQ(first.size(), 1u);
      EXPECT_EQ(first[0].bytes, cut);
      const auto second = RequestsFor(servers->server(2), c.path);
      ASSERT_EQ(second.size(), 1u);
      EXPECT_EQ(second[0].range, "bytes=" + std::to_string(cut) + "-");
      EXPECT_EQ(second[0].status, 206);
      EXPECT_EQ(second[0].bytes, size - cut) << "only the bytes after the cut";
    } else {
      const auto second = RequestsFor(servers->server(2), c.path);
      ASSERT_EQ(second.size(), 1u);
      EXPECT_EQ(second[0].range, "") << "nothing arrived: the whole file";
    }
    EXPECT_TRUE(RequestsFor(servers->server(3), c.path).empty());
    Restart();
  }
}

// An error page is no part of the file: a 404 or 503 with a body on the first address is a
// failed transfer of nothing, and the next address is asked once for the whole file.
TEST_F(NetworkFaultTest, AnErrorPageIsNoPartOfTheFileAndTheNextAddressSendsItWhole) {
  const std::string page = "<html><body><h1>Not here</h1>" + std::string(300, ' ') + "</body></html>";
  struct Case {
    const char* name;
    const char* path;
    int status;
  } cases[] = {
      {"not found, a file kept in memory", kPakGz, 404},
      {"unavailable, a file expanded while it downloads", kLargeGz, 503},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddLargeFile();
    Serve({.gameVersion = 6});
    InstallOldFiles();
    WriteFile(Installed(kLarge), OldContents(kLarge));
    servers->server(1).SetFault(c.path, RespondStatus{c.status, page});
    auto patcher = MakeRecordingPatcher(10s);

    EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
    ExpectVerifiedInstallation(6);
    EXPECT_EQ(patcher->bytesDone.load(), patcher->bytesTotal.load()) << "the page was not counted as progress";
    const auto second = RequestsFor(servers->server(2), c.path);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].range, "") << "the whole file, not the rest after the page";
    EXPECT_EQ(second[0].status, 200);
    EXPECT_TRUE(RequestsFor(servers->server(3), c.path).empty());
    Restart();
  }
}

// What cannot be continued is fetched once more from its first byte: from a server that sends
// the whole file whatever range is asked for, and when the bytes kept from the first address do
// not give the listed digest with the rest. Those bytes came from the first two addresses, which
// are then left: the whole file comes from the third.
TEST_F(NetworkFaultTest, WhatCannotBeContinuedIsFetchedOnceMoreFromTheStart) {
  for (const bool corruptPrefix : {false, true}) {
    SCOPED_TRACE(corruptPrefix ? "the kept bytes are corrupt" : "the next address ignores ranges");
    Serve({.gameVersion = 6});
    InstallOldFiles();
    const std::int64_t size = ServedSize(kPakGz);
    if (corruptPrefix) {
      // The first address's copy differs in its first half from the one the list vouches for.
      const auto gz = servers->tree(1) / std::string(kPakGz).substr(1);
      std::string bytes = ReadFile(gz);
      bytes[static_cast<std::size_t>(size / 4)] ^= 0x01;
      WriteFile(gz, bytes);
    } else {
      servers->server(2).SetFault(PathAt(2, kPakGz), IgnoreRanges{});
    }
    servers->server(1).SetFault(kPakGz, DropAfter{size / 2});
    auto patcher = MakeRecordingPatcher();

    EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
    ExpectVerifiedInstallation(6);
    // A response the launcher broke off is logged once the server notices.
    auto second = AwaitRequests(servers->server(2), kPakGz, corruptPrefix ? 1 : 2);
    ASSERT_EQ(second.size(), corruptPrefix ? 1u : 2u);
    if (second[0].range.empty()) std::swap(second[0], second[1]);
    EXPECT_EQ(second[0].range, "bytes=" + std::to_string(size / 2) + "-");
    EXPECT_EQ(second[0].status, corruptPrefix ? 206 : 200);
    const auto whole = corruptPrefix ? AwaitRequests(servers->server(3), kPakGz, 1) : std::vector{second[1]};
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].range, "") << "the whole file once more";
    EXPECT_EQ(whole[0].bytes, size);
    Restart();
  }
}

// A file that no address can serve fails only after every address was tried for it, each from
// the bytes the ones before got.
TEST_F(NetworkFaultTest, AGameFileFailsOnlyWhenEveryAddressFailedForIt) {
  Serve({.gameVersion = 6});
  InstallOldFiles();
  const std::int64_t size = ServedSize(kPakGz);
  servers->server(1).SetFault(kPakGz, DropAfter{size / 4});
  servers->server(2).SetFault(PathAt(2, kPakGz), DropAfter{size / 2});
  servers->server(3).SetFault(kPakGz, RespondStatus{404, "gone"});
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::DownloadIssues);
  EXPECT_EQ(ReadFile(Installed(kPak)), OldContents(kPak));
  EXPECT_EQ(InstalledVersion(), 0);
  const auto second = AwaitRequests(servers->server(2), kPakGz, 1);
  ASSERT_GE(second.size(), 1u);
  EXPECT_EQ(second[0].range, "bytes=" + std::to_string(size / 4) + "-");
  const auto third = RequestsFor(servers->server(3), kPakGz);
  ASSERT_GE(third.size(), 1u);
  EXPECT_EQ(third[0].range, "bytes=" + std::to_string(size / 2) + "-");
}

// The ".gz" a killed launcher left of a large file is continued by the next start, from its end.
TEST_F(NetworkFaultTest, APartialDownloadLeftByAKilledLauncherIsContinuedAfterTheRestart) {
  AddLargeFile();
  Serve({.gameVersion = 6});
  InstallOldFiles();
  const std::string whole = ReadFile(servers->tree(1) / std::string(kLargeGz).substr(1));
  const std::size_t kept = whole.size() / 3;
  WriteFile(Installed(std::string(kLarge) + ".gz"), whole.substr(0, kept));
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  ExpectVerifiedInstallation(6);
  const auto served = RequestsFor(servers->server(1), kLargeGz);
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].range, "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(served[0].bytes, static_cast<std::int64_t>(whole.size() - kept));
  // The log tells support what was resumed and counts only what came over the line.
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find("file " + std::string(kLarge) + ": resumed from byte " + std::to_string(kept)), std::string::npos)
      << log;
  EXPECT_NE(log.find(" more resumed from an earlier run), 0 failed"), std::string::npos) << log;
}

// A checksum list cut off fails the attempt as today: documents are not continued.
TEST_F(NetworkFaultTest, ABrokenChecksumListFailsItsAttemptAndTheNextAddressCompletesTheUpdate) {
  Serve({.gameVersion = 6});
  InstallOldFiles();
  servers->server(1).SetFault("/new_launcher/checksums.txt",
                              DropAfter{ServedSize("/new_launcher/checksums.txt") / 2});
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::PatchInfoFailed);
  EXPECT_EQ(patcher->StatusText(), messages::kPatchInfoFailed);
  ExpectOldFiles();
  EXPECT_EQ(InstalledVersion(), 0);
  EXPECT_TRUE(questions.empty());  // not the last address: no list shown
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  ExpectVerifiedInstallation(6);
}

TEST_F(NetworkFaultTest, ADroppedLauncherDownloadKeepsTheRunningLauncherAndTheGameIsUpdated) {
  WriteFile(install / "vexmor-launcher", "old launcher");
  WriteFile(dir / "published-launcher", std::string(100000, 'L'));
  Serve({.gameVersion = 2, .launcher = dir / "published-launcher", .launcherVersion = 154});
  servers->server(1).SetFault("/new_launcher/Vexmor.exe", DropAfter{40000});
  auto patcher = MakeRecordingPatcher();

  // One attempt only: a replacement that succeeded would end this process.
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(ReadFile(install / "vexmor-launcher"), "old launcher");
  EXPECT_FALSE(std::filesystem::exists(install / "old_launcher.bak"));
  EXPECT_EQ(ReadFile(install / "latest_launcher.is_downloaded"), std::string(40000, 'L'));  // continued next time
  ASSERT_EQ(RequestsFor(servers->server(1), "/Vexmor.exe").size(), 1u);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_EQ(InstalledVersion(), 2);
}

TEST_F(NetworkFaultTest, ASlowServerThatKeepsSendingIsNeverAbortedByTheWatchdog) {
  Serve({.gameVersion = 3});
  auto patcher = MakeRecordingPatcher(300ms);
  ASSERT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  WriteInstalledVersion(platform::Env::Default(), install, 0);
  WriteFile(Installed(kPak), OldContents(kPak));

  // A twentieth of the file every 0.1 s: two seconds in all, more than six times the watchdog's
  // time, but never a pause near it.
  const std::int64_t size = ServedSize(kPakGz);
  ASSERT_GE(size, 200);
  servers->server(1).SetFault(kPakGz, Drip{size / 2});
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  const auto served = RequestsFor(servers->server(1), kPakGz);
  ASSERT_EQ(served.size(), 2u);
  EXPECT_EQ(served[1].bytes, size);
  ExpectVerifiedInstallation(3);
}

TEST_F(NetworkFaultTest, AnAddressWhoseCertificateCannotBeVerifiedIsSkippedLikeAnUnreachableOne) {
  for (auto certificate : {TestCertificate::Untrusted, TestCertificate::OtherHost}) {
    SCOPED_TRACE(certificate == TestCertificate::Untrusted ? "unknown authority" : "another host name");
    Serve({.gameVersion = 4});
    InstallOldFiles();
    TestServer impostor(servers->tree(1), "", certificate);
    auto urls = servers->Urls();
    urls[0] = impostor.BaseUrl();
    auto patcher = MakeRecordingPatcher(urls);

    EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
    EXPECT_TRUE(SawStatus(messages::kServerUnreachable));
    EXPECT_TRUE(impostor.Requests().empty());  // no request got past the handshake, nor did the look at its certificate
    // The log names the certificate that came: an intercepting proxy shows its own authority there.
    const std::string log = ReadFile(install / "Launcher.log");
    EXPECT_NE(log.find(certificate == TestCertificate::Untrusted
                           ? "issued by \"CN = Vexmor untrusted test certificate authority\""
                           : "issued by \"CN = Vexmor test certificate authority\""),
              std::string::npos)
        << log;
    EXPECT_FALSE(RequestsFor(servers->server(2), "/files/").empty());
    ExpectVerifiedInstallation(4);
    Restart();
  }
}

TEST_F(NetworkFaultTest, ALoginPageInPlaceOfADocumentIsNamedInTheLogAsWhatCame) {
  const std::string page = "<!DOCTYPE html>\n<html><head><title>Guest Wi-Fi: accept the terms</title></head></html>";
  Serve({.gameVersion = 4});
  servers->server(1).SetFault(PathAt(1, "/new_launcher/latest.txt"), RespondStatus{200, page});
  servers->server(2).SetFault(PathAt(2, "/new_launcher/checksums.txt"), RespondStatus{200, "\x1f\x8b binary\r\n"});
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  ExpectVerifiedInstallation(4);
  const std::string log = ReadFile(install / "Launcher.log");
  EXPECT_NE(log.find("latest.txt: its signature (latest.sig) does not verify; what came: HTTP 200, Content-Type text/html, " +
                     std::to_string(page.size()) +
                     " bytes, beginning \"<!DOCTYPE html> <html><head><title>Guest Wi-Fi: accept the terms</title></head><\"...: "
                     "an HTML page: a network login page or a filtering proxy?"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("checksums.txt: its signature does not verify; what came: HTTP 200, Content-Type text/html, 11 "
                     "bytes, beginning \"\\x1f\\x8b binary  \": an HTML page"),
            std::string::npos)
      << log;
}

TEST_F(NetworkFaultTest, DocumentsSignedWithAThirdKeyAreNotUsed) {
  constexpr const char* kNews = "GOOD\nHeadline\nDetail\nhttps://example.invalid/good\n";
  WriteFile(dir / "news.txt", kNews);
  Serve({.gameVersion = 5, .news = dir / "news.txt"});
  const auto documents = servers->tree(1) / "new_launcher";
  // The first address offers its own news and its own world.pak, listed with its digest.
  WriteFile(documents / "news.txt", "EVIL\nHeadline\nDetail\nhttps://example.invalid/evil\n");
  Sign(documents / "news.txt", documents / "news.sig", "untrusted");
  const auto hostilePak = servers->tree(1) / std::string(kPakGz).substr(1);
  const std::string goodDigest = Sha256FileHex(hostilePak);
  WriteFile(hostilePak, "not the game's file");
  std::string list = ReadFile(documents / "checksums.txt");
  list.replace(list.find(goodDigest), 64, Sha256FileHex(hostilePak));
  WriteFile(documents / "checksums.txt", list);
  Sign(documents / "checksums.txt", documents / "checksums.sig", "untrusted");
  InstallOldFiles();
  auto patcher = MakeRecordingPatcher();

  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::PatchInfoFailed);
  EXPECT_EQ(patcher->StatusText(), messages::kPatchInfoVerificationFailed);
  EXPECT_EQ(patcher->NewsText(), L"");
  ExpectOldFiles();
  EXPECT_EQ(InstalledVersion(), 0);

  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->NewsText(), L"GOOD\nHeadline\nDetail\nhttps://example.invalid/good\n");
  EXPECT_EQ(RequestsFor(servers->server(1), "/news.txt").size(), 2u);  // fetched, never shown
  EXPECT_TRUE(RequestsFor(servers->server(1), "/files/").empty());
  ExpectVerifiedInstallation(5);
}

TEST_F(NetworkFaultTest, ATruncatedGameFileThatTheSignedListVouchesForIsNotInstalled) {
  // The publisher signed a list over an upload that was cut short: the digest matches, the
  // compressed stream ends early.
  for (const char* file : {kPak, kLarge}) {
    SCOPED_TRACE(file == kPak ? "expanded after the download" : "expanded while it downloads");
    AddLargeFile();
    Serve({.gameVersion = 2});
    const auto gz = servers->tree(1) / "new_launcher/files" / (std::string(file) + ".gz");
    const std::string whole = ReadFile(gz);
    const std::string goodDigest = Sha256FileHex(gz);
    WriteFile(gz, whole.substr(0, whole.size() / 2));
    EditChecksumList(1, [&](std::string list) { return list.replace(list.find(goodDigest), 64, Sha256FileHex(gz)); });
    InstallOldFiles();
    WriteFile(Installed(kLarge), OldContents(kLarge));
    auto patcher = MakeRecordingPatcher();

    // Expansion failures count as local and end the run, as for any damaged compressed data.
    EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::LocalIssues);
    EXPECT_EQ(patcher->StatusText(), messages::kLocalIssues);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].text.find(AnsiToWide(file) + L" (Error: is failed to decompress)"), std::wstring::npos);
    EXPECT_EQ(ReadFile(Installed(file)), OldContents(file));
    EXPECT_EQ(InstalledVersion(), 0);
    ExpectNoExpansionLeftovers();
    Restart();
  }
}

// Peak resident memory of this process since the last reset, in MiB; -1 when the system cannot tell.
long PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

// Resets the peak to the present resident size. False where the peak cannot be reset, or means
// nothing: the sanitizers keep freed memory in quarantine and add shadow memory of their own.
bool ResetPeakResident() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
#endif
}

TEST_F(NetworkFaultTest, DocumentsWithoutEndAreRefusedWithinBoundedMemory) {
  constexpr long kConnectionsMiB = 4;
  struct Case {
    const char* name;
    const char* path;
    PatchStage outcome;
    std::wstring_view message;
  } cases[] = {
      {"release document", "/new_launcher/latest.txt", PatchStage::ServerDataFailed, messages::kServerDataFailed},
      {"checksum list", "/new_launcher/checksums.txt", PatchStage::PatchInfoFailed, messages::kPatchInfoFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve();
    InstallOldFiles();
    servers->server(1).SetFault(c.path, Endless{});
    auto patcher = MakeRecordingPatcher();
    const bool measured = ResetPeakResident();
    const long before = PeakResidentMiB();
    EXPECT_EQ(AttemptOn(*patcher, 1), c.outcome);
    EXPECT_EQ(patcher->StatusText(), c.message);
    // At most the limit and, while it moved, the half it grew from; and the connections a fresh
    // install opens for its files while the lists come, with the server's side of them, which
    // runs in this process.
    if (measured) {
      EXPECT_LT(PeakResidentMiB() - before, static_cast<long>(3 * kMaxMemoryBodyBytes / 2 >> 20) + kConnectionsMiB);
    }
    const auto served = AwaitRequests(servers->server(1), c.path, 1);
    ASSERT_EQ(served.size(), 1u);
    EXPECT_GT(served[0].bytes, static_cast<std::int64_t>(kMaxMemoryBodyBytes - (1 << 20)));  // taken up to the limit
    EXPECT_TRUE(RequestsFor(servers->server(1), "/files/").empty());
    ExpectOldFiles();
    Restart();
  }
}

}  // namespace
}  // namespace vexmor::test
