// The file check and the download of an update, against real HTTPS servers and trees made by the
// release publisher.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <zlib.h>

#include "patcher/messages.h"
#include "support/digest/sha256_file.h"
#include "tests/patcher/update_fixture.h"
#include "tests/testlib/recording_timer.h"

namespace vexmor::test {
namespace {

using std::filesystem::perms;

// Contents of the nth of many small files: each its own, of sizes from 1 to about 60 KiB.
std::string SampleBytes(int n) {
  std::string bytes;
  for (int line = 0; bytes.size() < static_cast<std::size_t>(1000 + n * 1531 % 60000); ++line) {
    bytes += "file " + std::to_string(n) + " line " + std::to_string(line * 7919 % 1000) + "\n";
  }
  return bytes;
}

class FileUpdateTest : public UpdateFixture {
 protected:
  // Installs the published game with one whole run.
  void InstallGame() {
    Serve();
    auto patcher = MakePatcher();
    ASSERT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  }
  const PatchEntry& Entry(const std::vector<PatchEntry>& entries, std::string_view path) {
    for (const auto& entry : entries) {
      if (entry.path == path) return entry;
    }
    throw std::runtime_error("not listed: " + std::string(path));
  }
  void MarkAll(std::vector<PatchEntry>& entries, CheckCounts& check) {
    for (auto& entry : entries) {
      entry.needsUpdate = true;
      ++check.toDownload;
      check.bytesToDownload += entry.compressedSize;
    }
  }
};

TEST_F(FileUpdateTest, FreshInstallCreatesEveryFileAndRecordsTheVersion) {
  Serve({.gameVersion = 7});
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  for (const char* file : kGameFiles) EXPECT_TRUE(IsInstalledLikePublished(file)) << file;
  EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/data/world.pak.gz")));
  EXPECT_EQ(InstalledVersion(), 7);
  EXPECT_TRUE(questions.empty());
}

// What a power loss may leave: the record of the new version reaches the disk only after every
// file it vouches for, and every record is flushed before its rename and its folder after it.
TEST_F(FileUpdateTest, InstalledFilesAreFlushedBeforeTheVersionRecord) {
  Serve({.gameVersion = 7});
  auto patcher = MakePatcher();
  ASSERT_EQ(RunUpdate(*patcher), PatchStage::Finished);
  const auto trace = faults.Trace();
  const std::string ini = Installed("Launcher.ini").string();
  std::vector<std::size_t> recordWrites, fileReplaces, fileSystemFlushes;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i] == "replace " + ini) {
      recordWrites.push_back(i);
      ASSERT_GT(i, 0u);
      EXPECT_EQ(trace[i - 1], "flush-file " + ini) << "the record's data before its rename";
      ASSERT_LT(i + 1, trace.size());
      EXPECT_EQ(trace[i + 1], "flush-folder " + install.string()) << "the rename itself";
    } else if (trace[i].starts_with("replace ")) {
      fileReplaces.push_back(i);
    } else if (trace[i] == "flush-file-system " + install.string()) {
      fileSystemFlushes.push_back(i);
    }
  }
  ASSERT_EQ(recordWrites.size(), 3u) << "the highest version accepted, version 0 before the files, then the new version";
  ASSERT_EQ(fileReplaces.size(), std::size(kGameFiles));
  ASSERT_EQ(fileSystemFlushes.size(), 1u);
  EXPECT_LT(recordWrites[1], fileReplaces.front()) << "the folder counts as not updated before a file changes";
  EXPECT_GT(fileSystemFlushes[0], fileReplaces.back()) << "every installed file is flushed";
  EXPECT_LT(fileSystemFlushes[0], recordWrites[2] - 1) << "before the new version is written";
  EXPECT_EQ(InstalledVersion(), 7);
}

// Many files at once, one of them missing on the server: every other one is installed, the failure
// is marked on its own entry, and the counters the UI shows never go back.
TEST_F(FileUpdateTest, ParallelDownloadsKeepEveryResultAndCounterInOrder) {
  for (int i = 0; i < 40; ++i) WriteFile(root / "Vexmor/many" / ("file" + std::to_string(i) + ".dat"), SampleBytes(i));
  Serve();
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/many/file17.dat.gz", RespondStatus{404, "gone"});
  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  CheckCounts check;
  MarkAll(entries, check);
  std::atomic<bool> done{false};
  bool backwards = false;
  std::thread watcher([&] {
    std::int32_t index = 0;
    std::int64_t bytes = 0;
    while (!done) {
      const std::int32_t nowIndex = patcher->fileIndex;
      const std::int64_t nowBytes = patcher->bytesDone;
      if (nowIndex < index || nowBytes < bytes || nowIndex > check.toDownload) backwards = true;
      index = nowIndex;
      bytes = nowBytes;
    }
  });
  DownloadCounts counts;
  const bool finished = patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts);
  done = true;
  watcher.join();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(counts.failures, 1);
  EXPECT_EQ(counts.localFailures, 0);
  EXPECT_EQ(patcher->fileIndex.load(), check.toDownload);
  for (const auto& entry : entries) {
    if (entry.path == "Vexmor/many/file17.dat") {
      EXPECT_TRUE(entry.failed);
      EXPECT_EQ(entry.errorText, messages::kDownloadUnsuccessful);
      EXPECT_FALSE(std::filesystem::exists(Installed(entry.path)));
    } else {
      EXPECT_FALSE(entry.failed) << entry.path;
      EXPECT_TRUE(IsInstalledLikePublished(entry.path)) << entry.path;
    }
  }
}

TEST_F(FileUpdateTest, CheckMarksMissingChangedAndOddFiles) {
  InstallGame();
  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  std::string pak = ReadFile(Installed("Vexmor/data/world.pak"));
  pak[100000] ^= 1;  // same size, other CRC
  WriteFile(Installed("Vexmor/data/world.pak"), pak);
  std::filesystem::remove(Installed("Vexmor/data/small.txt"));
  ASSERT_EQ(mkfifo(Installed("Vexmor/data/small.txt").c_str(), 0644), 0);  // nobody writes: opening must not wait
  std::filesystem::remove(Installed("Vexmor/VexmorGame.exe"));
  std::filesystem::create_directory(Installed("Vexmor/VexmorGame.exe"));  // a folder where a file is listed
  WriteFile(Installed("Vexmor/Option.ini"), "the player's own settings, any size");

  CheckCounts counts;
  ASSERT_TRUE(patcher->CheckFiles(entries, counts, 0, 0));
  EXPECT_TRUE(Entry(entries, "Vexmor/data/world.pak").needsUpdate);
  EXPECT_TRUE(Entry(entries, "Vexmor/data/small.txt").needsUpdate);
  EXPECT_TRUE(Entry(entries, "Vexmor/VexmorGame.exe").needsUpdate);
  EXPECT_FALSE(Entry(entries, "Vexmor/Option.ini").needsUpdate);  // preserved while present
  // What each replaces, for the free-space check: only a regular file's room comes back.
  EXPECT_EQ(Entry(entries, "Vexmor/data/world.pak").replacedSize, static_cast<std::int64_t>(pak.size()));
  EXPECT_EQ(Entry(entries, "Vexmor/data/small.txt").replacedSize, 0);
  EXPECT_EQ(Entry(entries, "Vexmor/VexmorGame.exe").replacedSize, 0);
  EXPECT_EQ(counts.toDownload, 3);
  EXPECT_EQ(counts.bytesToDownload, Entry(entries, "Vexmor/data/world.pak").compressedSize +
                                        Entry(entries, "Vexmor/data/small.txt").compressedSize +
                                        Entry(entries, "Vexmor/VexmorGame.exe").compressedSize);
  EXPECT_EQ(counts.notOpened, 0);
  EXPECT_EQ(patcher->fileIndex.load(), 4);
  EXPECT_EQ(patcher->bytesDone.load(), static_cast<std::int64_t>(pak.size()));  // only equal sizes are read

  std::filesystem::remove(Installed("Vexmor/Option.ini"));  // an absent preserved file is downloaded
  ASSERT_TRUE(patcher->CheckFiles(entries, counts, 0, 0));
  EXPECT_TRUE(Entry(entries, "Vexmor/Option.ini").needsUpdate);
}

TEST_F(FileUpdateTest, ReadOnlyFilesAreLeftAloneAndNamedInTheLogAndUnreadableOnesReported) {
  InstallGame();
  WriteFile(Installed("Vexmor/data/small.txt"), "other!\n");  // same size, other contents
  std::filesystem::permissions(Installed("Vexmor/data/small.txt"), perms::owner_read | perms::group_read);
  WriteFile(Installed("Vexmor/VexmorGame.exe"), "shorter");
  std::filesystem::permissions(Installed("Vexmor/VexmorGame.exe"), perms::owner_read);
  std::filesystem::permissions(Installed("Vexmor/data/world.pak"), perms::none);

  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  CheckCounts counts;
  ASSERT_TRUE(patcher->CheckFiles(entries, counts, 0, 0));
  EXPECT_EQ(counts.toDownload, 0);
  EXPECT_EQ(counts.notOpened, 1);
  const auto& unreadable = Entry(entries, "Vexmor/data/world.pak");
  EXPECT_TRUE(unreadable.failed);
  EXPECT_FALSE(unreadable.needsUpdate);
  EXPECT_EQ(unreadable.errorText, messages::kFailedToOpenForChecking);
  EXPECT_FALSE(Entry(entries, "Vexmor/data/small.txt").failed);  // read-only: counted nowhere
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/small.txt")), "other!\n");
  // Nothing tells the player, but support learns why the game is broken.
  const std::string log = ReadFile(Installed("Launcher.log"));
  for (const char* path : {"Vexmor/data/small.txt", "Vexmor/VexmorGame.exe"}) {
    EXPECT_NE(log.find(std::string("Z file ") + path +
                       ": read-only: left as it is; its size or CRC-32 differs from the list\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(log.find("world.pak: read-only"), std::string::npos) << log;
}

TEST_F(FileUpdateTest, AnnouncementOpensOnceAtTheFirstEntryPastFifteenPercent) {
  for (int i = 4; i < 10; ++i) WriteFile(root / ("Vexmor/extra/" + std::to_string(i) + ".txt"), "x");
  Serve({.announceVersion = 5, .announceLink = "https://example.invalid/news"});
  std::int32_t indexWhenOpened = -1;
  Patcher* self = nullptr;
  auto config = TestEngineConfig(servers->Urls(), install);
  config.openLink = [&](const std::string& link) {
    openedLinks.push_back(link);
    indexWhenOpened = self->fileIndex;
    return true;
  };
  Patcher recording(config);
  self = &recording;
  ReleaseInfo release;
  release.announceLink = "https://example.invalid/news";
  recording.SetRelease(release);
  auto entries = PublishedEntries(recording);
  ASSERT_EQ(entries.size(), 10u);

  CheckCounts counts;
  ASSERT_TRUE(recording.CheckFiles(entries, counts, 4, 5));
  EXPECT_EQ(openedLinks, std::vector<std::string>{"https://example.invalid/news"});
  EXPECT_EQ(indexWhenOpened, 2);  // 2 of 10 finished: the third entry is about to be checked
  EXPECT_EQ(ReadVersionRecords(platform::Env::Default(), install).lastAnnouncement, 5);

  ASSERT_TRUE(recording.CheckFiles(entries, counts, 5, 5));  // already opened once
  EXPECT_EQ(openedLinks.size(), 1u);
}

TEST_F(FileUpdateTest, DownloadFailuresAreRecordedPerFileAndTargetsStayUntouched) {
  InstallGame();
  // Every installed file holds old contents that must survive a failed download.
  for (const char* file : kGameFiles) WriteFile(Installed(file), std::string("old ") + file);
  // world.pak: a corrupt deflate stream whose digest the (re-signed) list vouches for.
  const auto pakGz = servers->tree(1) / "new_launcher/files/Vexmor/data/world.pak.gz";
  std::string gz = ReadFile(pakGz);
  for (std::size_t i = 20; i < 60; ++i) gz[i] = static_cast<char>(0xFF);
  WriteFile(pakGz, gz);
  const std::string oldDigest = Sha256FileHex(servers->tree(2) / "new_launcher/files/Vexmor/data/world.pak.gz");
  EditChecksumList(1, [&](std::string list) { return list.replace(list.find(oldDigest), 64, Sha256FileHex(pakGz)); });
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/VexmorGame.exe.gz", RespondStatus{404, "<html>gone</html>"});
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/Option.ini.gz", CorruptByte{12});
  servers->SetFaultEverywhere("/new_launcher/files/Vexmor/data/small.txt.gz", DropAfter{5});

  // Large files are expanded while they download: listed as large, the same files take that way.
  for (const bool listedAsLarge : {false, true}) {
    SCOPED_TRACE(listedAsLarge ? "expanded while downloading" : "expanded after the download");
    for (const char* file : kGameFiles) WriteFile(Installed(file), std::string("old ") + file);
    auto patcher = MakePatcher();
    auto entries = PublishedEntries(*patcher);
    if (listedAsLarge) {
      for (auto& entry : entries) entry.compressedSize = 64 << 20;
    }
    CheckCounts check;
    MarkAll(entries, check);
    DownloadCounts counts;
    ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));

    EXPECT_EQ(Entry(entries, "Vexmor/VexmorGame.exe").errorText, messages::kDownloadUnsuccessful);
    EXPECT_EQ(Entry(entries, "Vexmor/Option.ini").errorText, messages::kVerificationFailed);
    EXPECT_EQ(Entry(entries, "Vexmor/data/small.txt").errorText, messages::kDownloadUnsuccessful);
    EXPECT_EQ(Entry(entries, "Vexmor/data/world.pak").errorText, messages::kFailedToDecompress);
    EXPECT_EQ(counts.failures, 4);
    EXPECT_EQ(counts.localFailures, 1);  // only the expansion is the local file system's fault
    for (const char* file : kGameFiles) EXPECT_EQ(ReadFile(Installed(file)), std::string("old ") + file) << file;
    EXPECT_TRUE(std::filesystem::exists(Installed("Vexmor/Option.ini.gz")));  // kept after a failed verification
    EXPECT_EQ(patcher->fileIndex.load(), 4);
    EXPECT_EQ(patcher->fileCount.load(), 4);
    for (const auto& entry : std::filesystem::directory_iterator(Installed("Vexmor/data"))) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
    }
  }
}

// gzip data of `size` zero bytes.
std::string GzipOfZeros(std::size_t size) {
  const std::string zeros(size, '\0');
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, static_cast<uLong>(size)), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A deflate bomb in place of a listed file, even one the list vouches for, expands no further than
// the listed size, on both ways of expanding, and the installed file stays as it was.
TEST_F(FileUpdateTest, ABombInPlaceOfAListedFileExpandsNoFurtherThanItsSize) {
  InstallGame();
  const std::string block = GzipOfZeros(16 << 20);
  std::string bomb;
  for (int i = 0; i < 16; ++i) bomb += block;  // 256 MiB from a few hundred KiB
  const auto pakGz = servers->tree(1) / "new_launcher/files/Vexmor/data/world.pak.gz";
  const std::string oldDigest = Sha256FileHex(pakGz);
  WriteFile(pakGz, bomb);
  EditChecksumList(1, [&](std::string list) { return list.replace(list.find(oldDigest), 64, Sha256FileHex(pakGz)); });
  WriteFile(Installed("Vexmor/data/world.pak"), "old world.pak");

  for (const bool listedAsLarge : {false, true}) {
    SCOPED_TRACE(listedAsLarge ? "expanded while downloading" : "expanded after the download");
    auto patcher = MakePatcher();
    auto entries = PublishedEntries(*patcher);
    for (auto& entry : entries) {
      entry.needsUpdate = entry.path == "Vexmor/data/world.pak";
      if (entry.needsUpdate) entry.compressedSize = listedAsLarge ? 64 << 20 : static_cast<std::int32_t>(bomb.size());
    }
    CheckCounts check{.toDownload = 1};
    DownloadCounts counts;
    ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));
    EXPECT_EQ(Entry(entries, "Vexmor/data/world.pak").errorText, messages::kFailedToDecompress);
    EXPECT_EQ(ReadFile(Installed("Vexmor/data/world.pak")), "old world.pak");
    for (const auto& entry : std::filesystem::directory_iterator(Installed("Vexmor/data"))) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
    }
  }
}

TEST_F(FileUpdateTest, DownloadCountsOnlyTheMarkedFilesAndCreatesFolders) {
  Serve();
  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  CheckCounts check;
  for (auto& entry : entries) {
    if (entry.path.starts_with("Vexmor/data/")) {
      entry.needsUpdate = true;
      ++check.toDownload;
      check.bytesToDownload += entry.compressedSize;
    }
  }
  DownloadCounts counts;
  ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[1] + "/new_launcher", entries, check, counts));
  EXPECT_EQ(counts.failures, 0);
  EXPECT_EQ(patcher->fileIndex.load(), 2);
  EXPECT_EQ(patcher->fileCount.load(), 2);
  EXPECT_EQ(patcher->bytesDone.load(), check.bytesToDownload);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/small.txt"));
  EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/VexmorGame.exe")));
}

TEST_F(FileUpdateTest, ALargeFileIsExpandedWhileItDownloads) {
  InstallGame();
  WriteFile(Installed("Vexmor/data/world.pak"), "old world");
  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  auto& pak = *std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.path == "Vexmor/data/world.pak"; });
  pak.compressedSize = 64 << 20;  // listed as large: expanded on a second thread as it arrives
  pak.needsUpdate = true;
  const CheckCounts check{0, 1, pak.compressedSize};
  DownloadCounts counts;
  ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));
  EXPECT_EQ(counts.failures, 0);
  EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
  for (const auto& entry : std::filesystem::directory_iterator(Installed("Vexmor/data"))) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "small.txt" || name == "world.pak") << "left behind: " << name;
  }
}

// Failures of the local file system that no folder produces at the right moment, injected where
// the engine meets the system. Each fails one file, counts as local where the folder is to blame,
// and leaves the installed file as it was and no temporary behind.
TEST_F(FileUpdateTest, LocalFaultsFailTheFileAndLeaveItAsItWas) {
  InstallGame();
  const auto pak = Installed("Vexmor/data/world.pak");
  auto pakGz = pak;
  pakGz += ".gz";
  struct Case {
    const char* name;
    FaultOp op;
    std::filesystem::path subject;
    std::wstring_view errorText;
    bool local;
    bool onlyLarge;  // a small file's download stays in memory: there is no ".gz" to fail
  } cases[] = {
      {"the download cannot be created", FaultOp::CreateForWriting, pakGz, messages::kDownloadUnsuccessful, true, true},
      // Like a full disk: the folder refused, which no other address mends.
      {"the download cannot be written", FaultOp::Write, pakGz, messages::kDownloadUnsuccessful, true, true},
      {"the expansion cannot be created", FaultOp::CreateTemporary, pak, messages::kFailedToDecompress, true, false},
      {"the expansion cannot be written", FaultOp::Write, pak, messages::kFailedToDecompress, true, false},
      {"the expansion cannot be moved into place", FaultOp::Replace, pak, messages::kFailedToDecompress, true, false},
  };
  for (const bool listedAsLarge : {false, true}) {
    for (const auto& c : cases) {
      if (c.onlyLarge && !listedAsLarge) continue;
      SCOPED_TRACE(std::string(c.name) + (listedAsLarge ? ", expanded while downloading" : ""));
      WriteFile(pak, "old world");
      auto patcher = MakePatcher();
      auto entries = PublishedEntries(*patcher);
      auto& entry = *std::find_if(entries.begin(), entries.end(),
                                  [](const PatchEntry& e) { return e.path == "Vexmor/data/world.pak"; });
      if (listedAsLarge) entry.compressedSize = 64 << 20;
      entry.needsUpdate = true;
      const CheckCounts check{0, 1, entry.compressedSize};
      faults.FailNext(c.op, 1, c.subject);
      DownloadCounts counts;
      ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));
      EXPECT_TRUE(entry.failed);
      EXPECT_EQ(entry.errorText, c.errorText);
      EXPECT_EQ(counts.failures, 1);
      EXPECT_EQ(counts.localFailures, c.local ? 1 : 0);
      EXPECT_EQ(ReadFile(pak), "old world");
      for (const auto& file : std::filesystem::directory_iterator(Installed("Vexmor/data"))) {
        EXPECT_EQ(file.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << file.path();
      }
      std::filesystem::remove(pakGz);
    }
  }
}

// An antivirus scanner or an indexer opening a file just written: a file refused for a moment is
// installed once it is let go, exactly once; one refused for good fails like any local fault, after
// the bound and not before.
TEST_F(FileUpdateTest, AFileHeldForAMomentIsInstalledOnceReleasedAndOneHeldForGoodFailsAfterTheBound) {
  InstallGame();
  const auto pak = Installed("Vexmor/data/world.pak");
  auto pakGz = pak;
  pakGz += ".gz";
  struct Case {
    const char* name;
    FaultOp op;
    std::filesystem::path subject;
    std::wstring_view errorText;
    bool onlyLarge;
  } cases[] = {
      {"the download", FaultOp::CreateForWriting, pakGz, messages::kDownloadUnsuccessful, true},
      {"the expansion", FaultOp::CreateTemporary, pak, messages::kFailedToDecompress, false},
      {"the move into place", FaultOp::Replace, pak, messages::kFailedToDecompress, false},
  };
  // 8: held through every attempt that the bound of 5 s leaves room for.
  for (const int refusals : {3, 8}) {
    for (const bool listedAsLarge : {false, true}) {
      for (const auto& c : cases) {
        if (c.onlyLarge && !listedAsLarge) continue;
        SCOPED_TRACE(std::string(c.name) + " refused " + std::to_string(refusals) + " times" +
                     (listedAsLarge ? ", expanded while downloading" : ""));
        WriteFile(pak, "old world");
        auto patcher = MakePatcher();
        auto entries = PublishedEntries(*patcher);
        auto& entry = *std::find_if(entries.begin(), entries.end(),
                                    [](const PatchEntry& e) { return e.path == "Vexmor/data/world.pak"; });
        if (listedAsLarge) entry.compressedSize = 64 << 20;
        entry.needsUpdate = true;
        const CheckCounts check{0, 1, entry.compressedSize};
        RecordingTimer timer;
        const int attemptsBefore = faults.Attempts(c.op, c.subject);
        faults.RefuseBriefly(c.op, refusals, c.subject, timer);
        DownloadCounts counts;
        ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));
        const int attempts = faults.Attempts(c.op, c.subject) - attemptsBefore;
        if (refusals == 3) {
          EXPECT_FALSE(entry.failed) << std::string(entry.errorText.begin(), entry.errorText.end());
          EXPECT_EQ(counts.failures, 0);
          EXPECT_TRUE(IsInstalledLikePublished("Vexmor/data/world.pak"));
          EXPECT_EQ(attempts, 4);
          EXPECT_EQ(timer.Pauses(), (std::vector<long long>{50, 100, 200}));
        } else {
          EXPECT_TRUE(entry.failed);
          EXPECT_EQ(entry.errorText, c.errorText);
          EXPECT_EQ(counts.failures, 1);
          EXPECT_EQ(counts.localFailures, 1);
          EXPECT_EQ(ReadFile(pak), "old world");
          EXPECT_EQ(attempts, 8);
          EXPECT_EQ(timer.Pauses(), (std::vector<long long>{50, 100, 200, 400, 800, 1600, 1850}));
        }
        EXPECT_EQ(patcher->fileIndex.load(), 1);
        // One copy of the file, in its place: no temporary beside it, and no download once it is
        // installed (a failed file keeps its download for the next run).
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(Installed("Vexmor/data"))) {
          if (refusals == 3 || file.path() != pakGz) names.push_back(file.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"small.txt", "world.pak"}));
        std::filesystem::remove(pakGz);
      }
    }
  }
}

// The whole run: a file that cannot take its place ends it with local issues, reported to the
// user, and the installation stays marked as not updated.
TEST_F(FileUpdateTest, AFileThatCannotBeMovedIntoPlaceEndsTheRunWithLocalIssues) {
  InstallGame();
  WriteFile(Installed("Vexmor/data/world.pak"), "old world");
  std::filesystem::remove(Installed("Launcher.ini"));  // no version recorded: the files are checked
  faults.FailNext(FaultOp::Replace, 1, Installed("Vexmor/data/world.pak"));
  auto patcher = MakePatcher();
  EXPECT_EQ(RunUpdate(*patcher), PatchStage::LocalIssues);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, QuestionKind::FailedFiles);
  EXPECT_NE(questions[0].text.find(L"Vexmor/data/world.pak"), std::wstring::npos) << questions[0].text;
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/world.pak")), "old world");
  EXPECT_EQ(InstalledVersion(), 0);
}

TEST_F(FileUpdateTest, AFileListedWithoutACompressedSizeMayNotReceiveAnyByte) {
  InstallGame();
  WriteFile(Installed("Vexmor/data/world.pak"), "old world");
  auto patcher = MakePatcher();
  auto entries = PublishedEntries(*patcher);
  auto& pak = *std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.path == "Vexmor/data/world.pak"; });
  pak.compressedSize = 0;  // what the list reader gives for a size that is missing or not a number
  pak.needsUpdate = true;
  DownloadCounts counts;
  ASSERT_TRUE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, CheckCounts{0, 1, 0}, counts));
  EXPECT_EQ(pak.errorText, messages::kDownloadUnsuccessful);
  EXPECT_EQ(ReadFile(Installed("Vexmor/data/world.pak")), "old world");
  const auto gz = Installed("Vexmor/data/world.pak.gz");
  EXPECT_TRUE(!std::filesystem::exists(gz) || std::filesystem::file_size(gz) == 0);
}

// A cancel stops every transfer in flight, and no file starts after it.
TEST_F(FileUpdateTest, CancelStopsEveryTransferInFlightAndStartsNoOther) {
  WriteFile(root / "Vexmor/0-first.pak", ReadFile(root / "Vexmor/data/world.pak"));  // listed first
  Serve();
  servers->server(1).SetFault("/new_launcher/files/Vexmor/0-first.pak.gz", Drip{20000});
  servers->server(1).SetFault("/new_launcher/files/Vexmor/Option.ini.gz", Drip{1});  // listed second
  // Listed as large, the first files are also being expanded on threads of their own when the
  // cancel comes, and only two of them are in flight at once: the others wait for room.
  for (const bool listedAsLarge : {false, true}) {
    SCOPED_TRACE(listedAsLarge ? "expanded while downloading" : "expanded after the download");
    auto patcher = MakePatcher();
    auto entries = PublishedEntries(*patcher);
    if (listedAsLarge) {
      for (auto& entry : entries) entry.compressedSize = 64 << 20;
    }
    CheckCounts check;
    MarkAll(entries, check);
    std::thread canceller([&] {
      for (int i = 0; i < 2000 && patcher->fileBytesDone < 10000; ++i) {  // bounded: a stuck run fails, never hangs
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      patcher->cancelRequested = true;
    });
    DownloadCounts counts;
    EXPECT_FALSE(patcher->DownloadFiles(servers->Urls()[0] + "/new_launcher", entries, check, counts));
    canceller.join();
    EXPECT_EQ(Entry(entries, "Vexmor/0-first.pak").errorText, messages::kDownloadUnsuccessful);
    EXPECT_EQ(Entry(entries, "Vexmor/Option.ini").errorText, messages::kDownloadUnsuccessful);
    EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/0-first.pak")));
    EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/Option.ini")));
    if (listedAsLarge) {
      EXPECT_FALSE(std::filesystem::exists(Installed("Vexmor/VexmorGame.exe.gz"))) << "started after the cancel";
      EXPECT_FALSE(Entry(entries, "Vexmor/VexmorGame.exe").failed);
    }
    for (const auto& entry : std::filesystem::directory_iterator(Installed("Vexmor"))) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace vexmor::test
