// Updates through patches: a release B published over A carries zstd patches from A's files; an
// installation of A fetches those instead of the changed files' ".gz", and whatever keeps a patch
// from giving the published file (another local copy, a damaged or wrong patch, an unusable list,
// a file that cannot be written) makes the launcher fetch the whole file instead, silently.
#include <gtest/gtest.h>

#include <functional>

#include "patcher/delta_choice.h"
#include "patcher/messages.h"
#include "support/delta/delta_apply.h"
#include "support/delta/delta_segments.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/crc_forgery.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

constexpr const char* kPak = "Vexmor/data/world.pak";     // its patch is small: kept in memory
constexpr const char* kLarge = "Vexmor/data/large.pak";  // its patch is larger than a body in memory

class DeltaUpdateTest : public FaultFixture {
 public:
  // Installs release A and serves release B, published over A with patches from it: world.pak
  // with scattered changes and an insertion, large.pak with 5 MiB appended, the rest unchanged.
  void SetUp() override {
    FaultFixture::SetUp();
    WriteFile(root / kLarge, RandomBytes(6 << 20, 3));
    for (const auto& file : std::filesystem::recursive_directory_iterator(root)) {
      if (!file.is_regular_file()) continue;
      const auto relative = std::filesystem::relative(file.path(), root);
      WriteFile(install / relative, ReadFile(file.path()));
      oldContents[relative.generic_string()] = ReadFile(file.path());
    }
    WriteInstalledVersion(platform::Env::Default(), install, 1);
    PublishTree(root, dir / "servers" / "published", {.gameVersion = 1});

    std::string pak = ReadFile(root / kPak);
    for (std::size_t at = 1000; at + 100 < pak.size(); at += 70000) pak.replace(at, 100, RandomBytes(100, at));
    pak.insert(pak.size() / 2, RandomBytes(10000, 5));
    WriteFile(root / kPak, pak);
    WriteFile(root / kLarge, ReadFile(root / kLarge) + RandomBytes(5 << 20, 9));
    Serve({.gameVersion = 2});
    ASSERT_TRUE(ReadDeltaList(ReadFile(Documents(1) / "deltas.txt"), deltas).empty());
    ASSERT_EQ(deltas.size(), 2u);
  }

  std::filesystem::path Documents(int position) const { return servers->tree(position) / "new_launcher"; }
  const DeltaEntry& DeltaOf(const std::string& path) const {
    for (const DeltaEntry& delta : deltas) {
      if (delta.path == path) return delta;
    }
    throw std::runtime_error("no patch of " + path);
  }
  std::string PatchUrlPath(const std::string& path) const { return "/new_launcher/" + DeltaPatchPath(DeltaOf(path)); }
  static std::string GzUrlPath(const std::string& path) { return "/new_launcher/files/" + path + ".gz"; }
  // Changes the served tree at every address the same way.
  void OnEveryTree(const std::function<void(const std::filesystem::path& documents)>& change) {
    for (int position = 1; position <= 3; ++position) change(Documents(position));
  }
  // Fetched once, from any address: one that sent a patch unlike the list is left for the others.
  void ExpectFetched(const std::string& path, bool patch, bool gz) {
    std::size_t patches = 0;
    std::size_t gzs = 0;
    for (int position : {1, 2, 3}) {
      patches += RequestsFor(servers->server(position), PatchUrlPath(path)).size();
      gzs += RequestsFor(servers->server(position), GzUrlPath(path)).size();
    }
    EXPECT_EQ(patches, patch ? 1u : 0u) << path << "'s patch";
    EXPECT_EQ(gzs, gz ? 1u : 0u) << path << "'s .gz";
  }

  std::map<std::string, std::string> oldContents;
  std::vector<DeltaEntry> deltas;
};

TEST_F(DeltaUpdateTest, ChangedFilesAreRebuiltFromTheirPatchesAndNothingElseIsFetched) {
  auto patcher = MakeRecordingPatcher();
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(2);
  EXPECT_TRUE(IsInstalledLikePublished(kLarge));
  for (const char* path : {kPak, kLarge}) ExpectFetched(path, true, false);
  for (const auto& request : servers->server(1).Requests()) {
    EXPECT_FALSE(request.path.ends_with(".gz")) << request.path << ": unchanged files are not fetched";
  }
  // The progress counts what came over the network: the patches.
  EXPECT_EQ(patcher->bytesDone.load(), DeltaOf(kPak).patchSize + DeltaOf(kLarge).patchSize);
  EXPECT_EQ(patcher->bytesTotal.load(), patcher->bytesDone.load());
}

TEST_F(DeltaUpdateTest, ABrokenPatchTransferContinuesFromTheNextAddress) {
  const std::int64_t cut = DeltaOf(kLarge).patchSize / 2;
  servers->server(1).SetFault(PatchUrlPath(kLarge), DropAfter{cut});
  auto patcher = MakeRecordingPatcher(std::chrono::seconds(10));
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  ExpectVerifiedInstallation(2);
  EXPECT_TRUE(IsInstalledLikePublished(kLarge));
  const auto second = RequestsFor(servers->server(2), PatchUrlPath(kLarge));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].range, "bytes=" + std::to_string(cut) + "-");
  EXPECT_TRUE(RequestsFor(servers->server(2), GzUrlPath(kLarge)).empty());
}

struct FallbackCase {
  const char* name;
  // Prepares the case; returns whether world.pak's patch is still fetched before its ".gz".
  std::function<bool(DeltaUpdateTest&)> prepare;
};

class DeltaFallbackTest : public DeltaUpdateTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DeltaFallbackTest, TheWholeFileIsFetchedAndTheUpdateSucceeds) {
  const bool patchFetched = GetParam().prepare(*this);
  auto patcher = MakeRecordingPatcher();
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  ExpectVerifiedInstallation(2);
  ExpectFetched(kPak, patchFetched, true);
  EXPECT_LE(patcher->bytesDone.load(), patcher->bytesTotal.load());
}

// Writes a patch of world.pak that gives `bytes` instead of the listed file, and lists it signed as
// giving the listed file.
bool ListAPatchGiving(DeltaUpdateTest& test, const std::string& bytes) {
  const auto old = test.dir / "old-world.pak";
  const auto other = test.dir / "other-world.pak";
  const auto patch = test.dir / "other.zst";
  WriteFile(old, test.oldContents[kPak]);
  WriteFile(other, bytes);
  const std::string command = "zstd -q -f --patch-from='" + old.string() + "' '" + other.string() + "' -o '" +
                              patch.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::string patchBytes = ReadFile(patch);
  for (DeltaEntry& delta : test.deltas) {
    if (delta.path != kPak) continue;
    delta.patchSize = static_cast<std::int64_t>(patchBytes.size());
    delta.patchSha256 = Sha256Hex(patchBytes);
  }
  test.OnEveryTree([&](const std::filesystem::path& documents) {
    WriteFile(documents / DeltaPatchPath(test.DeltaOf(kPak)), patchBytes);
    WriteFile(documents / "deltas.txt", DeltaListText(test.deltas));
    test.Sign(documents / "deltas.txt", documents / "deltas.sig");
  });
  return true;
}

bool ListAPatchOfAnotherFile(DeltaUpdateTest& test) {
  std::string bytes = ReadFile(test.root / kPak);
  bytes[bytes.size() / 3] ^= 0x20;
  return ListAPatchGiving(test, bytes);
}

// The frame's checksum is the patch author's, and four chosen bytes give any CRC-32: only the
// signed SHA-256 of the result tells this file from the published one.
bool ListAPatchOfOtherBytesWithTheListedSizeAndCrc(DeltaUpdateTest& test) {
  const std::string published = ReadFile(test.root / kPak);
  std::string bytes = published;
  bytes.replace(bytes.size() / 3, 6, "forged");
  return ListAPatchGiving(test, WithCrc32(bytes, bytes.size() / 2, Crc32(0, published.data(), published.size())));
}

const FallbackCase kFallbackCases[] = {
    {"ALocalCopyThatIsNeitherVersion",
     [](DeltaUpdateTest& test) {
       std::string bytes = test.oldContents[kPak];
       bytes[10] ^= 0x01;  // the old size: its CRC is read, and no patch starts from it
       WriteFile(test.Installed(kPak), bytes);
       return false;
     }},
    {"APatchWhoseDigestIsNotTheSignedOne",
     [](DeltaUpdateTest& test) {
       test.OnEveryTree([&](const std::filesystem::path& documents) {
         const auto patch = documents / DeltaPatchPath(test.DeltaOf(kPak));
         std::string bytes = ReadFile(patch);
         bytes[bytes.size() / 2] ^= 0x01;
         WriteFile(patch, bytes);
       });
       return true;
     }},
    {"ASignedPatchThatGivesAnotherFile", ListAPatchOfAnotherFile},
    {"ASignedPatchThatGivesOtherBytesOfTheListedSizeAndCrc", ListAPatchOfOtherBytesWithTheListedSizeAndCrc},
    {"ADeltaListSignedByAnUnknownKey",
     [](DeltaUpdateTest& test) {
       test.OnEveryTree([&](const std::filesystem::path& documents) {
         test.Sign(documents / "deltas.txt", documents / "deltas.sig", "untrusted");
       });
       return false;
     }},
    {"NoDeltaList",
     [](DeltaUpdateTest& test) {
       test.OnEveryTree([](const std::filesystem::path& documents) { std::filesystem::remove(documents / "deltas.txt"); });
       return false;
     }},
    {"ARebuiltFileThatCannotBeWritten",
     [](DeltaUpdateTest& test) {
       test.faults.FailNext(FaultOp::Write, 1, test.Installed(kPak));
       return true;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeltaFallbackTest, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The choice of a patch, without a network: which local copies a patch may start from.
TEST(DeltaChoiceTest, APatchIsUsedOnlyFromItsOwnVersionAndWhereItPays) {
  PatchEntry entry{.path = "data/a.pak", .size = 5000, .compressedSize = 3000, .crc = "0000000B"};
  const std::vector<DeltaEntry> list = {
      {"data/a.pak", 4000, "0000000A", 200, std::string(64, 'a')},
      {"data/a.pak", 4000, "000000AA", 2900, std::string(64, 'b')},
      {"data/a.pak", 4500, "000000AB", 3000, std::string(64, 'c')},  // no smaller than the .gz
      {"data/b.pak", 4000, "0000000A", 10, std::string(64, 'd')},
  };
  const DeltaChoice choice(list);
  EXPECT_TRUE(choice.StartsFrom(entry, 4000));
  EXPECT_FALSE(choice.StartsFrom(entry, 4500)) << "a patch no smaller than the .gz does not pay";
  EXPECT_FALSE(choice.StartsFrom(entry, 4001));
  EXPECT_EQ(choice.For(entry, 4000, "0000000A"), &list[0]);
  EXPECT_EQ(choice.For(entry, 4000, "000000AA"), &list[1]);
  EXPECT_EQ(choice.For(entry, 4000, "0000000C"), nullptr);
  EXPECT_EQ(choice.For(entry, 4500, "000000AB"), nullptr);
  entry.size = 0;
  EXPECT_EQ(choice.For(entry, 4000, "0000000A"), nullptr) << "an empty file is not rebuilt";
}

TEST(DeltaChoiceTest, A32BitProcessTakesAtMostAGibibyteForOnePatch) {
  constexpr std::int64_t kMiB = std::int64_t{1} << 20;
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  // One frame: both versions and the patch. Frame by frame: one stretch, one segment and the patch,
  // however large the file.
  EXPECT_TRUE(DeltaFitsAddressSpace(128 * kMiB, 128 * kMiB, kGiB - 256 * kMiB, 4));
  EXPECT_FALSE(DeltaFitsAddressSpace(128 * kMiB, 128 * kMiB, kGiB - 256 * kMiB + 1, 4));
  const std::int64_t segmentBytes = LargestSegmentBytes(20 * kGiB, 20 * kGiB);
  EXPECT_EQ(segmentBytes, kDeltaSegmentBytes * 2 + kDeltaReachBytes * 2);
  EXPECT_TRUE(DeltaFitsAddressSpace(20 * kGiB, 20 * kGiB, kGiB - segmentBytes, 4));
  EXPECT_FALSE(DeltaFitsAddressSpace(20 * kGiB, 20 * kGiB, kGiB - segmentBytes + 1, 4));
  EXPECT_TRUE(DeltaFitsAddressSpace(20 * kGiB, 20 * kGiB, 20 * kGiB, 8));
}

}  // namespace
}  // namespace vexmor::test
