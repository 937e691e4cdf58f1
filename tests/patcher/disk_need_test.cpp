#include "patcher/disk_need.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "patcher/download_limits.h"
#include "support/patchinfo/delta_list.h"

namespace vexmor {
namespace {

constexpr std::int64_t kMargin = kDiskMarginBytes;
constexpr std::int64_t kBlock = kDiskBlockBytes;
constexpr std::int32_t kLarge = kExpandWhileDownloadingBytes;  // compressed size from which a file is large
constexpr std::int32_t kMiB = 1 << 20;

PatchEntry Marked(std::int32_t size, std::int32_t compressedSize, std::int64_t replacedSize) {
  PatchEntry entry;
  entry.size = size;
  entry.compressedSize = compressedSize;
  entry.replacedSize = replacedSize;
  entry.needsUpdate = true;
  return entry;
}

// A marked file fetched as its patch of `patchSize` bytes.
PatchEntry Patched(std::int32_t size, std::int32_t compressedSize, std::int64_t replacedSize, std::int64_t patchSize) {
  static std::vector<std::unique_ptr<DeltaEntry>> patches;  // alive as long as the cases
  PatchEntry entry = Marked(size, compressedSize, replacedSize);
  entry.delta = patches.emplace_back(std::make_unique<DeltaEntry>(DeltaEntry{.patchSize = patchSize})).get();
  return entry;
}

PatchEntry Current(std::int32_t size) {
  PatchEntry entry = Marked(size, size, size);
  entry.needsUpdate = false;
  return entry;
}

struct DiskNeedCase {
  const char* name;
  std::vector<PatchEntry> entries;
  std::int64_t expected;
};

class DiskNeed : public ::testing::TestWithParam<DiskNeedCase> {};

TEST_P(DiskNeed, IsGrowthPlusTheLargestTemporariesAliveAtOnce) {
  EXPECT_EQ(DiskSpaceNeeded(GetParam().entries), GetParam().expected);
}

// Each expectation: margin + per marked file (growth + block) + what the files in the works at
// once hold beyond their growth (the old copy still beside the new one, a large file's ".gz").
const DiskNeedCase kCases[] = {
    {"NothingMarked", {Current(50 * kMiB), Current(1000)}, kMargin},
    {"ANewSmallFileNeedsOnlyItself", {Marked(1000, 500, 0)}, kMargin + (1000 + kBlock) + kBlock},
    {"ASameSizeReplacementNeedsRoomForItsNewCopy", {Marked(1000, 500, 1000)}, kMargin + kBlock + (1000 + kBlock)},
    {"AGrowingReplacementNeedsItsGrowthAndItsOldCopy",
     {Marked(3000, 500, 1000)},
     kMargin + (2000 + kBlock) + (1000 + kBlock)},
    {"AShrinkingFileGivesNothingBackUntilWritten",
     {Marked(1000, 500, 5000), Marked(2000, 100, 0)},
     kMargin + kBlock + (2000 + kBlock) + (1000 + kBlock)},
    {"SmallFilesAreExpandedOneAtATime",
     {Marked(3000, 100, 3000), Marked(7000, 100, 7000), Current(9000)},
     kMargin + 2 * kBlock + (7000 + kBlock)},
    {"ANewLargeFileNeedsItselfAndItsGz",
     {Marked(10 * kMiB, 5 * kMiB, 0)},
     kMargin + (10 * kMiB + kBlock) + (5 * kMiB + 2 * kBlock)},
    {"TheLargestLargeFilesAreInFlightTogether",
     {Marked(10 * kMiB, 5 * kMiB, 10 * kMiB), Marked(20 * kMiB, 8 * kMiB, 20 * kMiB),
      Marked(6 * kMiB, kLarge, 6 * kMiB)},
     kMargin + 3 * kBlock + (20 * kMiB + 8 * kMiB + 2 * kBlock) + (10 * kMiB + 5 * kMiB + 2 * kBlock)},
    {"ASmallExpansionRunsBesideTheLargeOnes",
     {Marked(10 * kMiB, kLarge, 10 * kMiB), Marked(1000, 100, 1000)},
     kMargin + 2 * kBlock + (10 * kMiB + kLarge + 2 * kBlock) + (1000 + kBlock)},
    {"OneByteBelowTheThresholdIsHeldInMemory",
     {Marked(10 * kMiB, kLarge - 1, 10 * kMiB)},
     kMargin + kBlock + (10 * kMiB + kBlock)},
    {"SizesPast32BitsAddUp",
     {Marked(INT32_MAX, 1 << 30, INT32_MAX), Marked(INT32_MAX, 1 << 30, INT32_MAX), Marked(INT32_MAX, 1 << 30, 0)},
     kMargin + (std::int64_t{INT32_MAX} + 3 * kBlock) + 2 * (std::int64_t{INT32_MAX} + (1 << 30) + 2 * kBlock)},
    // A patch counts itself and the new file beside the old one, never the ".gz" it replaces: a
    // 1 GiB file that does not compress, patched by 20 MiB, needs about 1 GiB more, not 2.
    {"APatchedFileCountsItsPatchNotItsGz",
     {Patched(1 << 30, 1 << 30, 1 << 30, 20 * kMiB)},
     kMargin + kBlock + ((1 << 30) + 20 * kMiB + 2 * kBlock)},
    {"ASmallPatchArrivesInMemory",
     {Patched(10 * kMiB, 8 * kMiB, 10 * kMiB, 100 * 1024)},
     kMargin + kBlock + (10 * kMiB + kBlock)},
    {"APatchedFileThatGrowsNeedsItsGrowthBesideItsOldCopy",
     {Patched(12 * kMiB, 12 * kMiB, 10 * kMiB, 5 * kMiB), Marked(1000, 500, 1000)},
     kMargin + (2 * kMiB + kBlock) + kBlock + (10 * kMiB + 5 * kMiB + 2 * kBlock) + (1000 + kBlock)},
};

INSTANTIATE_TEST_SUITE_P(Entries, DiskNeed, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A large download an earlier run left is on disk already: it is copied into a new file before
// the old one goes, so the download holds the larger of that copy and the bytes still to come.
TEST(DiskNeedWithContinuedDownloads, CountsTheCopyOrTheRestWhicheverIsLarger) {
  const std::vector<PatchEntry> entries = {Marked(20 * kMiB, 8 * kMiB, 20 * kMiB), Marked(1000, 500, 0)};
  const std::int64_t base = kMargin + kBlock + (1000 + kBlock) + kBlock + (20 * kMiB + 2 * kBlock);
  struct {
    std::int64_t kept;
    std::int64_t download;
  } cases[] = {{0, 8 * kMiB}, {2 * kMiB, 6 * kMiB}, {6 * kMiB, 6 * kMiB}, {8 * kMiB, 8 * kMiB}, {9 * kMiB, 8 * kMiB}};
  for (const auto& c : cases) {
    EXPECT_EQ(DiskSpaceNeeded(entries, {c.kept, 0}), base + c.download) << c.kept << " bytes kept";
  }
}

}  // namespace
}  // namespace vexmor
