/*
 * Tests the rules that decide how many files download at once and when one more may start.
 * FilesInFlight maps a line state to a file count, and a parameterized suite checks it case by
 * case. ConnectionsForFiles is checked directly. DownloadAdmission is driven in order: MayStart
 * asks, Hold and HoldMemory record a started file, and Release frees its share; the check after
 * each step shows which bound refuses.
 */
#include "patcher/download_admission.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "patcher/download_limits.h"
#include "support/http/transfer_batch.h"

namespace vexmor {
namespace {

struct InFlightCase {
  const char* name;
  LineState line;
  std::size_t files;
};

const InFlightCase kInFlightCases[] = {
    {"BeforeAnyByteTheLineIsTakenToBeSlow", {false, 0, 0.0, std::nullopt}, kFilesInFlightOnASlowLine},
    {"AFastLineFillsTheConnections", {false, 100 << 20, 1.0, std::nullopt}, TransferBatch::kBatchConnections},
    {"AFastLineOverHttp2TakesMoreStreams", {true, 100 << 20, 1.0, std::nullopt}, kFilesInFlight},
    {"ADialUpLineTakesTwo", {true, 7000, 1.0, std::nullopt}, kFilesInFlightOnASlowLine},
    {"TheLowestLimitTakesTwo", {true, 100 << 20, 1.0, 16 << 10}, kFilesInFlightOnASlowLine},
    {"ALimitIsNotOutrunByAFastStart", {true, 4 << 20, 0.01, 64 << 10}, kFilesInFlightOnASlowLine},
    {"AHighLimitGivesEachFileItsShare", {true, 0, 0.0, 512 << 10}, 16},
};

class FilesInFlightRule : public ::testing::TestWithParam<InFlightCase> {};

TEST_P(FilesInFlightRule, BoundsTheFilesInFlight) { EXPECT_EQ(FilesInFlight(GetParam().line), GetParam().files); }

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, FilesInFlightRule, ::testing::ValuesIn(kInFlightCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionsForFiles, AreTheFilesInFlightOfAFastLineOverHttp11AndNoneOverHttp2) {
  EXPECT_EQ(ConnectionsForFiles(false, std::nullopt), static_cast<std::size_t>(TransferBatch::kBatchConnections));
  EXPECT_EQ(ConnectionsForFiles(false, 512 << 10), 16u);
  EXPECT_EQ(ConnectionsForFiles(false, 16 << 10), kFilesInFlightOnASlowLine);
  EXPECT_EQ(ConnectionsForFiles(true, std::nullopt), 0u);
}

PatchEntry Entry(const char* path, std::int64_t compressedSize) {
  PatchEntry entry;
  entry.path = path;
  entry.compressedSize = compressedSize;
  return entry;
}

TEST(DownloadAdmission, BoundsMemoryLargeFilesAndAPathListedTwice) {
  DownloadAdmission admission;
  constexpr std::int64_t kSmall = 3 << 20;
  // Each small file stays below the large-file threshold, yet six of them exceed the memory for
  // bodies, so five fit and the sixth is refused.
  static_assert(kSmall < kExpandWhileDownloadingBytes && 6 * kSmall > kMemoryBodiesBytes);
  std::vector<PatchEntry> small;
  for (const char* path : {"s1", "s2", "s3", "s4", "s5", "s6"}) small.push_back(Entry(path, kSmall));
  std::vector<std::unique_ptr<FileDownload>> held;
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(admission.MayStart(small[i], i));
    admission.Hold(small[i]);
    held.push_back(std::make_unique<FileDownload>(small[i]));
    // Gives each download an in-memory body, so HoldMemory charges it against the memory bound.
    held.back()->memory.emplace(0);
    admission.HoldMemory(*held.back());
  }
  EXPECT_FALSE(admission.MayStart(small[5], 5)) << "past the memory for bodies";
  // With 0 as the second argument, the sixth file is admitted even past the memory bound.
  EXPECT_TRUE(admission.MayStart(small[5], 0)) << "one file always goes";
  // Ten bytes is far below any bound, so only the held path "s1" refuses this entry.
  EXPECT_FALSE(admission.MayStart(Entry("s1", 10), 5)) << "one temporary name per target";
  admission.Release(*held[0]);
  EXPECT_TRUE(admission.MayStart(small[5], 4));
  EXPECT_TRUE(admission.MayStart(Entry("s1", 10), 4));

  std::vector<PatchEntry> large;
  for (const char* path : {"l1", "l2", "l3"}) large.push_back(Entry(path, kExpandWhileDownloadingBytes));
  // These holds fill the large-file bound: large[2] is then refused, while a small file is still
  // admitted, since Release freed s1's memory.
  for (std::size_t i = 0; i < kLargeFilesInFlight; ++i) admission.Hold(large[i]);
  EXPECT_FALSE(admission.MayStart(large[2], 1)) << "large files on disk at once";
  EXPECT_TRUE(admission.MayStart(small[5], 4)) << "small files beside them";
}

}  // namespace
}  // namespace vexmor
