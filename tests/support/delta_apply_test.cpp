// A patch applied to a file in place, through the system's own maps: the new file replaces the old
// one only when everything about it holds, and nothing is left beside it.
#include <gtest/gtest.h>

#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/delta/delta_apply.h"
#include "support/delta/delta_segments.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "tests/testlib/crc_forgery.h"
#include "tests/testlib/fault_env.h"
#include "tests/testlib/random_bytes.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor::test {
namespace {

// One frame of `next` with `previous` as its prefix, its size and checksum in it: what the
// publisher makes.
std::string MakePatch(const std::string& previous, const std::string& next, int level = ZSTD_CLEVEL_DEFAULT) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_refPrefix(context, previous.data(), previous.size());
  std::string patch(ZSTD_compressBound(next.size()), '\0');
  const std::size_t size = ZSTD_compress2(context, patch.data(), patch.size(), next.data(), next.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(size));
  patch.resize(size);
  return patch;
}

std::string CrcOf(const std::string& bytes) { return Crc32Hex(Crc32(0, bytes.data(), bytes.size())); }

class DeltaApplyTest : public ::testing::Test {
 public:
  void SetUp() override {
    next = previous;
    next.replace(10000, 3000, RandomBytes(3000, 2));
    next.insert(200000, RandomBytes(5000, 3));
    patch = MakePatch(previous, next);
    WriteFile(target, previous);
  }
  // Applies a patch listed as giving `next`, from a reference of `referenceSize` bytes.
  bool Apply(std::string_view bytes, std::int64_t referenceSize, const DeltaResult& expected) {
    DeltaEntry delta;
    delta.fromSize = referenceSize;
    delta.toSha256 = Sha256Hex(next);
    return ApplyDelta(platform::Env::Default(), bytes, target, delta, expected);
  }
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }

  TempDir dir;
  std::filesystem::path target = dir / "world.pak";
  std::string previous = RandomBytes(400000, 1);
  std::string next;
  std::string patch;
};

TEST_F(DeltaApplyTest, ThePatchedFileReplacesTheOldOne) {
  ASSERT_TRUE(Apply(patch, static_cast<std::int64_t>(previous.size()),
                    {static_cast<std::int64_t>(next.size()), CrcOf(next)}));
  EXPECT_EQ(ReadFile(target), next);
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary left beside it";
}

TEST_F(DeltaApplyTest, AnythingAmissLeavesTheOldFileAsItWas) {
  const auto size = static_cast<std::int64_t>(next.size());
  const auto referenceSize = static_cast<std::int64_t>(previous.size());
  std::string damaged = patch;
  damaged[damaged.size() / 2] ^= 0x10;
  const std::string unchecked = [&] {
    std::string frame(ZSTD_compressBound(next.size()), '\0');
    frame.resize(ZSTD_compress(frame.data(), frame.size(), next.data(), next.size(), 1));
    return frame;  // no content checksum
  }();
  const struct {
    const char* name;
    std::function<bool()> apply;
  } cases[] = {
      {"another CRC than the listed one", [&] { return Apply(patch, referenceSize, {size, "00000000"}); }},
      {"another size than the listed one", [&] { return Apply(patch, referenceSize, {size + 1, CrcOf(next)}); }},
      {"a reference of another size", [&] { return Apply(patch, referenceSize - 1, {size, CrcOf(next)}); }},
      {"a damaged patch", [&] { return Apply(damaged, referenceSize, {size, CrcOf(next)}); }},
      {"a patch cut short", [&] { return Apply(std::string_view(patch).substr(0, patch.size() - 9), referenceSize, {size, CrcOf(next)}); }},
      {"a frame without a content checksum", [&] { return Apply(unchecked, referenceSize, {size, CrcOf(next)}); }},
      {"two frames", [&] { return Apply(patch + patch, referenceSize, {size, CrcOf(next)}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.apply());
    EXPECT_EQ(ReadFile(target), previous);
    EXPECT_EQ(FilesInFolder(), 1u);
  }
}

// A patch author controls the frame's checksum, and four chosen bytes give any CRC-32: only the
// signed SHA-256 of the result tells such a file from the published one.
TEST_F(DeltaApplyTest, APatchGivingOtherBytesOfTheListedSizeAndCrcIsRefused) {
  std::string forged = next;
  forged.replace(50000, 11, "other bytes");
  forged = WithCrc32(forged, 60000, Crc32(0, next.data(), next.size()));
  ASSERT_EQ(CrcOf(forged), CrcOf(next));
  EXPECT_FALSE(Apply(MakePatch(previous, forged), static_cast<std::int64_t>(previous.size()),
                     {static_cast<std::int64_t>(next.size()), CrcOf(next)}));
  EXPECT_EQ(ReadFile(target), previous);
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Another program may cut the installed file short while the patch reads it through a map: the
// apply fails, as for any other reference it cannot use, instead of the system ending the launcher.
TEST_F(DeltaApplyTest, AReferenceCutShortWhileMappedFailsTheApplyAndNotTheProcess) {
  FaultEnv faults;
  faults.CutShortOnceMapped(target);
  DeltaEntry delta;
  delta.fromSize = static_cast<std::int64_t>(previous.size());
  delta.toSha256 = Sha256Hex(next);
  const bool applied =
      ApplyDelta(faults, patch, target, delta, {static_cast<std::int64_t>(next.size()), CrcOf(next)});
  if (faults.CutWasRefused()) GTEST_SKIP() << "this system refuses to shorten a file while it is mapped";
  EXPECT_FALSE(applied);
  EXPECT_EQ(std::filesystem::file_size(target), 0u) << "cut short by the other program, not replaced";
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary left beside it";
  // The guard is left: the next apply in this thread works as before.
  WriteFile(target, previous);
  EXPECT_TRUE(Apply(patch, static_cast<std::int64_t>(previous.size()),
                    {static_cast<std::int64_t>(next.size()), CrcOf(next)}));
  EXPECT_EQ(ReadFile(target), next);
}

TEST_F(DeltaApplyTest, APatchMadeFromAnotherVersionDoesNotApply) {
  std::string other = previous;
  other[300000] ^= 0x01;  // the same size: only the frame's checksum or the CRC can tell
  WriteFile(target, other);
  EXPECT_FALSE(Apply(patch, static_cast<std::int64_t>(previous.size()),
                     {static_cast<std::int64_t>(next.size()), CrcOf(next)}));
  EXPECT_EQ(ReadFile(target), other);
}


// A file too large for a 32-bit process to map together with its earlier version: version 1 or 2
// of it is zeros with a mark of its version every 10 MiB, made a stretch at a time so that the test
// never holds the whole file.
constexpr std::int64_t kLargeSize = std::int64_t{520} << 20;
constexpr std::int64_t kMarkEvery = std::int64_t{10} << 20;

// Into bytes, whose memory is used again: fresh memory costs more than the test's work.
void LargeBytes(int version, std::int64_t offset, std::int64_t size, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(size), '\0');
  for (std::int64_t mark = 0; mark < kLargeSize; mark += kMarkEvery) {
    const std::string text = "version " + std::to_string(version) + " mark " + std::to_string(mark);
    for (std::size_t j = 0; j < text.size(); ++j) {
      const std::int64_t at = mark + static_cast<std::int64_t>(j) - offset;
      if (at >= 0 && at < size) bytes[static_cast<std::size_t>(at)] = text[j];
    }
  }
}

void WriteLargeVersion(const std::filesystem::path& file, int version) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string bytes;
  for (std::int64_t at = 0; at < kLargeSize; at += kDeltaSegmentBytes) {
    LargeBytes(version, at, std::min(kDeltaSegmentBytes, kLargeSize - at), bytes);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

bool HoldsLargeVersion(const std::filesystem::path& file, int version) {
  if (std::filesystem::file_size(file) != static_cast<std::uintmax_t>(kLargeSize)) return false;
  std::ifstream in(file, std::ios::binary);
  std::string read(static_cast<std::size_t>(kDeltaSegmentBytes), '\0');
  std::string expected;
  for (std::int64_t at = 0; at < kLargeSize; at += kDeltaSegmentBytes) {
    const std::int64_t size = std::min(kDeltaSegmentBytes, kLargeSize - at);
    in.read(read.data(), static_cast<std::streamsize>(size));
    LargeBytes(version, at, size, expected);
    if (read.compare(0, static_cast<std::size_t>(size), expected) != 0) return false;
  }
  return true;
}

// A 32-bit process cannot map both versions: it reads a stretch and writes a segment at a time. (A
// 64-bit process maps them, frame by frame, as faults_big_file_test shows.)
TEST(DeltaApplyLargeTest, ALargeFileIsPatchedAPieceAtATimeWhereItCannotBeMappedWhole) {
  // The patch as the publisher makes it: a frame per segment, against its stretch of version 1.
  std::string patch;
  std::uint32_t crc = 0;
  Sha256Stream digest;
  std::string reference;
  std::string next;
  for (const DeltaSegment& segment : DeltaSegments(kLargeSize, kLargeSize)) {
    LargeBytes(2, segment.offset, segment.size, next);
    crc = Crc32(crc, next.data(), next.size());
    digest.Update(next.data(), next.size());
    LargeBytes(1, segment.referenceOffset, segment.referenceSize, reference);
    patch += MakePatch(reference, next, 1);
  }
  DeltaEntry delta;
  delta.fromSize = kLargeSize;
  delta.toSha256 = digest.FinishHex();
  const DeltaResult expected{kLargeSize, Crc32Hex(crc)};
  std::string damaged = patch;
  damaged[damaged.size() / 2] ^= 0x10;

  TempDir dir;
  const std::filesystem::path target = dir / "large.pak";
  WriteLargeVersion(target, 1);
  EXPECT_FALSE(ApplyDelta(platform::Env::Default(), damaged, target, delta, expected, 4));
  EXPECT_TRUE(HoldsLargeVersion(target, 1)) << "left as it was";
  ASSERT_TRUE(ApplyDelta(platform::Env::Default(), patch, target, delta, expected, 4));
  EXPECT_TRUE(HoldsLargeVersion(target, 2));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left beside it";
}

}  // namespace
}  // namespace vexmor::test
