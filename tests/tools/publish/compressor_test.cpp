/*
 * Tests the publisher's chunked gzip compression end to end. Source files of sizes around
 * kChunkBytes go through CompressFiles on a WorkerPool. Each output is then expanded twice, once
 * by zlib's own inflate and once by the launcher's GunzipFile, and the size and CRC-32 that
 * CompressFiles reports are checked against the source. Further tests check four things: chunking
 * costs under one percent over a single level-9 stream, output is repeatable byte for byte,
 * GzipHoldsFile recognises only an unchanged source, and InspectGzip marks damaged files
 * incomplete.
 */
#include "tools/publish/compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "support/gunzip/gunzip_file.h"
#include "tests/testlib/temp_dir.h"
#include "tools/publish/gzip_chunks.h"
#include "tools/publish/gzip_inspect.h"

namespace vexmor::publish {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Compressible bytes with a fixed seed: words from a small vocabulary.
std::string SampleData(std::size_t size, unsigned seed) {
  // A small vocabulary repeated at random keeps the text highly compressible, so the size
  // comparison measures what chunking adds rather than incompressible noise.
  static const char* kWords[] = {"grass ", "rock ", "sand ", "tile ", "height=", "12 ", "7\n"};
  // A fixed seed makes the output depend only on size and seed, so each run of a test sees the
  // same bytes.
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) out += kWords[random() % std::size(kWords)];
  // The last word may overshoot, and resize cuts the text back to exactly size bytes. Size 0 gives
  // an empty string because the loop never runs.
  out.resize(size);
  return out;
}

// Expands a whole gzip file with zlib's own reader.
std::string Gunzip(const std::string& gz) {
  z_stream stream{};
  // In zlib, windowBits 15 plus 16 selects the largest window and requires a gzip wrapper, so
  // output without a gzip header fails here.
  EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
  std::string out;
  char block[65536];
  // The whole file is given to zlib as one input buffer, and only the output is drained in 64 KiB
  // blocks.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  stream.avail_in = static_cast<uInt>(gz.size());
  int result = Z_OK;
  // After each inflate call, the filled part of block (its size minus the space left) is appended.
  // Any code other than Z_OK ends the loop: Z_STREAM_END at the end of the gzip member, or an
  // error that the check below then reports.
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block);
    stream.avail_out = sizeof block;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(block, sizeof block - stream.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  // zlib's inflate stops at the end of the first gzip member. Requiring no input left over means
  // the file is one member with nothing after its trailer, so chunks must be joined inside a
  // single stream.
  EXPECT_EQ(stream.avail_in, 0u);
  inflateEnd(&stream);
  return out;
}

// Each test gets a fresh TempDir and WorkerPool, and Compress is the only way the tests reach
// CompressFiles.
class PublishCompressorTest : public testing::Test {
 protected:
  // Compresses the sources into folder; returns the results.
  std::vector<CompressedFile> Compress(const std::vector<fs::path>& sources, const fs::path& folder) {
    std::vector<CompressTask> tasks;
    for (const fs::path& source : sources)
      tasks.push_back({source, folder / (source.filename().string() + ".gz")});
    std::vector<CompressedFile> results;
    ProgressMeter progress("test", 0);
    // CompressFiles returns an error text, empty on success. The first test indexes results[i]
    // against sources[i], so it relies on results following task order.
    EXPECT_EQ(CompressFiles(tasks, pool_, progress, results), "");
    return results;
  }

  WorkerPool pool_;
  TempDir dir_;
};

TEST_F(PublishCompressorTest, ChunkedFilesExpandToTheirSourceWithCrcAndSize) {
  // The sizes cover every way a chunk boundary can fall: an empty file, one byte, one under,
  // exactly one chunk, one over, and three chunks plus a 17-byte tail.
  const std::size_t sizes[] = {0, 1, kChunkBytes - 1, kChunkBytes, kChunkBytes + 1, 3 * kChunkBytes + 17};
  std::vector<fs::path> sources;
  for (std::size_t size : sizes) {
    sources.push_back(dir_ / ("source/" + std::to_string(size)));
    // Using the size as the seed gives each file different content.
    WriteFile(sources.back(), SampleData(size, static_cast<unsigned>(size)));
  }
  // Nothing exists under out/nested beforehand, so CompressFiles must create the missing folders.
  const std::vector<CompressedFile> results = Compress(sources, dir_ / "out/nested");
  ASSERT_EQ(results.size(), sources.size());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string data = ReadFile(sources[i]);
    const std::string gz = ReadFile(dir_ / "out/nested" / (sources[i].filename().string() + ".gz"));
    // The first 10 bytes must equal the fixed header exactly. A stored name or time stamp would
    // change them, and the repeatability test below needs them fixed.
    EXPECT_EQ(gz.substr(0, 10), GzipHeader()) << "no name, no time stamp";
    EXPECT_EQ(Gunzip(gz), data) << sizes[i];
    // The launcher's own expansion gives the same bytes.
    const fs::path expanded = dir_ / "expanded";
    const auto compressed =
        platform::Env::Default().OpenForReading(dir_ / "out/nested" / (sources[i].filename().string() + ".gz"));
    ASSERT_TRUE(compressed);
    // The file is expanded through the platform Env into one scratch file, which each iteration
    // overwrites.
    ASSERT_TRUE(GunzipFile(platform::Env::Default(), *compressed, expanded, static_cast<std::int64_t>(data.size())));
    EXPECT_EQ(ReadFile(expanded), data) << sizes[i];
    EXPECT_EQ(results[i].size, static_cast<std::int64_t>(data.size()));
    // zlib's crc32 seeded with 0 is the CRC-32 a gzip trailer carries; for the empty file both
    // sides are 0.
    EXPECT_EQ(results[i].crc,
              crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  }
}

TEST_F(PublishCompressorTest, SplittingIntoChunksCostsAlmostNothing) {
  // Eight full chunks give seven splits, enough for the per-chunk overhead to show.
  const std::string data = SampleData(8 * kChunkBytes, 5);
  WriteFile(dir_ / "big", data);
  Compress({dir_ / "big"}, dir_ / "out");
  // compressBound sizes the buffer for the worst case, and compress2 then shrinks whole to the
  // real size of one level-9 zlib stream.
  uLongf whole = compressBound(static_cast<uLong>(data.size()));
  std::string single(whole, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(single.data()), &whole,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9),
            Z_OK);
  const auto chunked = fs::file_size(dir_ / "out/big.gz");
  // The chunked gzip file must stay below 101 percent of the single stream, a margin that also
  // covers gzip's larger header and trailer.
  EXPECT_LT(static_cast<double>(chunked), static_cast<double>(whole) * 1.01);
}

TEST_F(PublishCompressorTest, SameInputGivesTheSameBytes) {
  // Two chunks plus 5 bytes leaves a short last chunk. Two runs into different folders must give
  // identical bytes, so neither worker timing nor the output path may reach the file.
  WriteFile(dir_ / "a", SampleData(2 * kChunkBytes + 5, 9));
  Compress({dir_ / "a"}, dir_ / "one");
  Compress({dir_ / "a"}, dir_ / "two");
  EXPECT_EQ(ReadFile(dir_ / "one/a.gz"), ReadFile(dir_ / "two/a.gz"));
}

TEST_F(PublishCompressorTest, RecognisesItsOwnCopyOfAnUnchangedSource) {
  const std::string data = SampleData(kChunkBytes + 100, 3);
  WriteFile(dir_ / "src", data);
  const CompressedFile written = Compress({dir_ / "src"}, dir_ / "out").front();
  const fs::path gz = dir_ / "out/src.gz";
  std::uint32_t crc = 0;
  std::int64_t size = 0;
  // GzipHoldsFile also hands back the CRC and size, which must equal what CompressFiles reported.
  ASSERT_TRUE(GzipHoldsFile(gz, dir_ / "src", crc, size));
  EXPECT_EQ(crc, written.crc);
  EXPECT_EQ(size, written.size);

  std::string changed = data;
  // Flipping the low bit of a byte in the second chunk keeps the size, so only a comparison of
  // content can catch it.
  changed[kChunkBytes + 50] ^= 1;
  WriteFile(dir_ / "changed", changed);
  WriteFile(dir_ / "longer", data + "x");
  // One byte more and one byte less test the length check at both ends.
  WriteFile(dir_ / "shorter", data.substr(0, data.size() - 1));
  for (const char* other : {"changed", "longer", "shorter"}) {
    EXPECT_FALSE(GzipHoldsFile(gz, dir_ / other, crc, size)) << other;
  }
}

TEST_F(PublishCompressorTest, InspectionFindsDamagedFiles) {
  WriteFile(dir_ / "src", SampleData(100000, 4));
  const CompressedFile written = Compress({dir_ / "src"}, dir_ / "out").front();
  const std::string gz = ReadFile(dir_ / "out/src.gz");
  const GzipContent whole = InspectGzip(dir_ / "out/src.gz");
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.size, written.size);
  EXPECT_EQ(whole.crc, written.crc);

  std::string flipped = gz;
  flipped[gz.size() / 2] ^= 0x10;
  // Each damage breaks a different part: truncation cuts the trailer, an appended byte follows it,
  // a flipped bit corrupts the middle, and an empty file has no header at all.
  const std::pair<const char*, std::string> damaged[] = {
      {"truncated", gz.substr(0, gz.size() - 1)},
      {"trailing bytes", gz + "x"},
      {"flipped bit", flipped},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : damaged) {
    WriteFile(dir_ / "damaged.gz", bytes);
    EXPECT_FALSE(InspectGzip(dir_ / "damaged.gz").complete) << name;
  }
}

}  // namespace
}  // namespace vexmor::publish
