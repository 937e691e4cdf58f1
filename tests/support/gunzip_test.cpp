/*
 * Tests how gzip data expands into a target file through three paths: GunzipFile over an opened
 * source, GunzipBytes over memory, and ConcurrentGunzip fed in pieces. Every test runs once per
 * inflater maker, through a parameterized fixture whose source and target sit side by side in one
 * temporary folder. The helpers build gzip streams with zlib directly, so the expected outputs
 * come from a separate encoder. The rule checked throughout is that a failure leaves the target's
 * old contents and no extra file, and a success gives exactly the expected number of bytes.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/gunzip/concurrent_gunzip.h"
#include "support/gunzip/gunzip_file.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

namespace fs = std::filesystem;

// Compresses in a single deflate call into a buffer sized by deflateBound, which is large enough
// for Z_FINISH to complete in one pass. Window bits 15 + 16 make zlib write a gzip header and
// trailer instead of a zlib wrapper.
std::string Gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // total_out is the length actually written, so the unused tail of the bound-sized buffer is
  // dropped.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // The result is checked only after deflateEnd, so the stream is released even when this throws.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Text-like data that compresses, with enough noise to span many deflate blocks.
std::string SampleData(std::size_t size) {
  // The fixed seed gives the same text on each call. SampleData(n) can therefore be built once to
  // compress and again as the expected output, and the two are equal.
  std::mt19937 random(7);
  std::string data;
  while (data.size() < size) data += "line " + std::to_string(random() % 1000) + (random() % 5 ? "\n" : "\t");
  // The last piece usually overshoots, so the text is cut back to exactly size bytes.
  data.resize(size);
  return data;
}

// Directory iteration order is unspecified, so the names are sorted before they are compared with
// a sorted list.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs check in a child process (to change its user or limits) and gives back its result.
bool InChild(const std::function<bool()>& check) {
  const pid_t child = fork();
  // The child reports through its exit status, 1 for true. It leaves through _exit, so it runs no
  // atexit handlers and flushes no stdio buffers copied from the parent.
  if (child == 0) _exit(check() ? 1 : 0);
  int status = 0;
  // A failed fork, a failed wait or a child ended by a signal throws instead of reading as false.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) throw std::runtime_error("child");
  return WEXITSTATUS(status) == 1;
}

// Each inflater the builds use, so that both stay tested where ISA-L is the one that ships.
struct InflaterCase {
  // Becomes the suffix of each instantiated test's name.
  const char* name;
  // Passed to every expansion, so each test body checks each inflater.
  InflaterMaker make;
};

class GunzipFileTest : public testing::TestWithParam<InflaterCase> {
 protected:
  // Overwrites the one source path with the given bytes, so every case reuses the same file name.
  fs::path Source(std::string_view bytes) {
    test::WriteFile(source_, bytes);
    return source_;
  }
  // GunzipFile over the file at source, opened as the download leaves it.
  bool Gunzip(const fs::path& source, const fs::path& target, std::int64_t expectedSize) {
    // A source that cannot be opened gives false without GunzipFile being called.
    const auto file = env_.OpenForReading(source);
    return file && GunzipFile(env_, *file, target, expectedSize, GetParam().make);
  }
  // The failure left the target as it was and no temporary behind.
  void ExpectNothingChanged() {
    EXPECT_EQ(test::ReadFile(target_), "old contents");
    // Exactly these two names means any temporary file the expansion made is gone again.
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin", "file.bin.gz"}));
  }

  platform::Env& env_ = platform::Env::Default();
  test::TempDir dir_;
  // Source and target share the folder whose listing the checks compare.
  fs::path source_ = dir_ / "file.bin.gz";
  fs::path target_ = dir_ / "file.bin";
};

TEST_P(GunzipFileTest, ExpandsIntoAByteIdenticalTarget) {
  struct Case {
    const char* name;
    std::string source;
    std::string expanded;
  } cases[] = {
      {"gzip of an empty file", Gzip(""), ""},
      {"small file", Gzip("hello\n"), "hello\n"},
      {"more than one block", Gzip(SampleData(300000)), SampleData(300000)},
      {"exactly two output blocks", Gzip(SampleData(131072)), SampleData(131072)},
      {"two gzip members", Gzip("first ") + Gzip("second"), "first second"},
      {"not gzip: copied", "plain text, not compressed", "plain text, not compressed"},
      {"empty source: copied", "", ""},
  };
  for (const auto& c : cases) {
    // The target is reset before each case, so success must replace existing contents, not only
    // create a file.
    test::WriteFile(target_, "old contents");
    // For the non-gzip cases the expected size is simply the input length, since such input is
    // copied unchanged.
    EXPECT_TRUE(Gunzip(Source(c.source), target_, c.expanded.size())) << c.name;
    EXPECT_EQ(test::ReadFile(target_), c.expanded) << c.name;
    EXPECT_EQ(test::ReadFile(source_), c.source) << c.name << ": source untouched";
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin", "file.bin.gz"})) << c.name;

    test::WriteFile(target_, "old contents");
    // The same case through GunzipBytes, which expands from the string in memory instead of from
    // an opened file.
    EXPECT_TRUE(GunzipBytes(env_, c.source, target_, c.expanded.size(), GetParam().make)) << c.name << ", from memory";
    EXPECT_EQ(test::ReadFile(target_), c.expanded) << c.name << ", from memory";
  }
}

// A small input that expands without end stops as soon as it passes the expected size: the disk
// never holds more than that. Exactly that size is required of every expansion.
TEST_P(GunzipFileTest, ExpansionIsHeldToTheExpectedSize) {
  const std::string bomb = Gzip(std::string(64 << 20, '\0'));  // 64 MiB from about 64 KiB
  struct Case {
    const char* name;
    std::string source;
    std::int64_t expectedSize;
  } cases[] = {
      {"bomb", bomb, 4096},
      {"one byte more than expected", Gzip("hello\n"), 5},
      {"one byte less than expected", Gzip("hello\n"), 7},
      {"not gzip, longer than expected", "plain", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(target_, "old contents");
    Source(c.source);
    // Every case must fail. The bomb passes 4096 bytes; "hello\n" expands to 6 bytes, so 5 is too
    // few and 7 too many; "plain" is 5 bytes against 4.
    EXPECT_FALSE(Gunzip(source_, target_, c.expectedSize));
    ExpectNothingChanged();
    {
      // The concurrent path gets the whole input at once and must fail at Finish. The block ends
      // the object before the next check, so its destruction must leave the target untouched as
      // well.
      ConcurrentGunzip expansion(env_, target_, c.expectedSize, GetParam().make);
      expansion.Feed(c.source.data(), c.source.size());
      EXPECT_FALSE(expansion.Finish());
    }
    ExpectNothingChanged();
  }
}

TEST_P(GunzipFileTest, CreatesAMissingTarget) {
  // With no target present, success creates it holding the 3 expanded bytes.
  ASSERT_TRUE(Gunzip(Source(Gzip("new")), target_, 3));
  EXPECT_EQ(test::ReadFile(target_), "new");
}

TEST_P(GunzipFileTest, StreamCutShortFailsAndLeavesTheTarget) {
  const std::string gzip = Gzip(SampleData(200000));
  struct Case {
    const char* name;
    std::string source;
    std::int64_t expandedSize;  // of the whole stream
  } cases[] = {
      {"cut in the middle", gzip.substr(0, gzip.size() / 2), 200000},
      {"trailer missing", gzip.substr(0, gzip.size() - 8), 200000},
      {"second member cut short", gzip + gzip.substr(0, 20), 400000},
  };
  // In the two-member case the first member expands fully, yet a cut-short second member must
  // still fail the whole expansion.
  for (const auto& c : cases) {
    test::WriteFile(target_, "old contents");
    EXPECT_FALSE(Gunzip(Source(c.source), target_, c.expandedSize)) << c.name;
    ExpectNothingChanged();
  }
}

// How much of a gzip stream inflate takes to give the first `size` bytes of its expansion.
std::size_t CompressedBytesFor(const std::string& gzip, std::size_t size) {
  // A single inflate call with an output buffer of exactly size bytes stops when that buffer
  // fills. total_in is then the input consumed up to that point. The return code is ignored
  // because a full buffer is the expected stop.
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string out(size, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_NO_FLUSH);
  const std::size_t taken = stream.total_in;
  inflateEnd(&stream);
  return taken;
}

TEST_P(GunzipFileTest, StreamCutWhereTheExpansionPassesTwoMebibytesFails) {
  // zlib's gz reader dropped the rest of a stream, without an error, when the input ran out just
  // as its 2 MiB output buffer filled: the short file was installed as complete.
  std::string data;
  while (data.size() < (3u << 20)) data += "line 17\tline 402\n";
  const std::string gzip = Gzip(data);
  // around is the compressed offset at which the expansion reaches 2 MiB. Each cut from 16 bytes
  // before it to 16 bytes after it must fail, so the input runs out close to the moment that much
  // output is produced.
  const std::size_t around = CompressedBytesFor(gzip, 2u << 20);
  for (std::size_t cut = around - 16; cut <= around + 16; ++cut) {
    test::WriteFile(target_, "old contents");
    EXPECT_FALSE(Gunzip(Source(gzip.substr(0, cut)), target_, data.size())) << "cut after " << cut << " bytes";
    ExpectNothingChanged();
  }
}

TEST_P(GunzipFileTest, DamagedDataFailsAndLeavesTheTarget) {
  // A ten-byte member header that the reserved-block-type case follows directly with a block byte
  // and filler.
  const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  std::string wrongCheck = Gzip(SampleData(100000));
  wrongCheck[wrongCheck.size() - 8] ^= 0x01;  // first byte of the CRC-32 trailer
  std::string wrongLength = Gzip(SampleData(100000));
  wrongLength[wrongLength.size() - 4] ^= 0x01;  // first byte of the length trailer
  std::string flipped = Gzip(SampleData(100000));
  // Inverting a byte in the middle damages the deflate data itself rather than the header or the
  // trailer.
  flipped[flipped.size() / 2] ^= 0xFF;
  // In the header CRC case, the original bytes from offset 4 to 9 are kept, and two zero bytes are
  // inserted after them as the header's check value.
  struct Case {
    const char* name;
    std::string source;
  } cases[] = {
      {"reserved block type", header + "\x07" + std::string(100, 'x')},
      {"reserved header flag", std::string("\x1f\x8b\x08\x40", 4) + Gzip(SampleData(100000)).substr(4)},
      {"header CRC that does not match", std::string("\x1f\x8b\x08\x02", 4) + Gzip(SampleData(100000)).substr(4, 6) +
                                             std::string(2, '\0') + Gzip(SampleData(100000)).substr(10)},
      {"compression method other than deflate", std::string("\x1f\x8b\x07", 3) + Gzip(SampleData(100000)).substr(3)},
      {"wrong CRC in the trailer", wrongCheck},
      {"wrong length in the trailer", wrongLength},
      {"flipped byte in the deflate data", flipped},
  };
  // With an expected size of 100000, each damaged input must fail both from a file and from memory
  // and leave the folder as it was.
  for (const auto& c : cases) {
    test::WriteFile(target_, "old contents");
    EXPECT_FALSE(Gunzip(Source(c.source), target_, 100000)) << c.name;
    ExpectNothingChanged();
    EXPECT_FALSE(GunzipBytes(env_, c.source, target_, 100000, GetParam().make)) << c.name << ", from memory";
    ExpectNothingChanged();
  }
}

TEST_P(GunzipFileTest, MissingSourceLeavesTheTarget) {
  test::WriteFile(target_, "old contents");
  // Writing and then removing the source gives a path that names no file, so the folder ends up
  // holding only the target.
  test::WriteFile(source_, "");
  fs::remove(source_);
  EXPECT_FALSE(Gunzip(source_, target_, 0));
  EXPECT_EQ(test::ReadFile(target_), "old contents");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin"}));
}

TEST_P(GunzipFileTest, UnwritableTargetFailsAndLeavesIt) {
  Source(Gzip("new contents"));

  test::WriteFile(target_, "old contents");
  // With the target read-only, the expansion must fail and keep the old contents, although the
  // folder stays writable.
  fs::permissions(target_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(Gunzip(source_, target_, 12)) << "read-only target";
  ExpectNothingChanged();
  fs::remove(target_);

  // A directory at the target path must stay a directory, with nothing added beside it.
  fs::create_directory(target_);
  EXPECT_FALSE(Gunzip(source_, target_, 12)) << "directory as target";
  EXPECT_TRUE(fs::is_directory(target_));
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin", "file.bin.gz"}));

  // A target whose folder does not exist must also fail.
  EXPECT_FALSE(Gunzip(source_, dir_ / "missing" / "file.bin", 12)) << "missing folder";
}

TEST_P(GunzipFileTest, KeepsTheTargetsPermissions) {
  test::WriteFile(target_, "old contents");
  // Mode 0750 on the target must survive the replacement, so an executable script stays
  // executable.
  fs::permissions(target_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(Gunzip(Source(Gzip("#!/bin/sh\n")), target_, 10));
  EXPECT_EQ(fs::status(target_).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_P(GunzipFileTest, FolderWithoutWritePermissionFailsAndLeavesTheTarget) {
  // As root the folder's permission bits would not stop the write, so the check runs as nobody.
  const fs::path folder = dir_ / "readonly";
  const fs::path target = folder / "file.bin";
  test::WriteFile(target, "old contents");
  Source(Gzip("new contents"));
  // The parent folder is opened for others to traverse and the source made readable, so the
  // unprivileged child can reach both.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(source_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // The target itself is writable by others, so only the folder's missing write bit can stop a
  // replacement.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                              fs::perms::others_write);
  // No one, owner included, may write to the folder; reading and traversing stay allowed.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);

  // The child returning true means either a setup step failed or the expansion succeeded, and
  // either one fails the test. setgid comes before setuid because a process that is no longer root
  // cannot change its group.
  EXPECT_FALSE(InChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return true;
    if (access(source_.c_str(), R_OK) != 0) return true;  // the source must not be the obstacle
    return Gunzip(source_, target, 12);
  }));
  EXPECT_EQ(test::ReadFile(target), "old contents");
  // No temporary file may be left in the read-only folder.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"file.bin"}));
}

TEST_P(GunzipFileTest, FullDiskFailsAndLeavesTheTarget) {
  test::WriteFile(target_, "old contents");
  Source(Gzip(SampleData(1 << 20)));
  // A file size limit makes writes fail past 100000 bytes, as a full disk would.
  EXPECT_FALSE(InChild([&] {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal
    // ending the child.
    signal(SIGXFSZ, SIG_IGN);
    // A 1 MiB expansion against a 100000-byte file size limit must fail partway through writing.
    const rlimit limit{100000, 100000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return true;
    return Gunzip(source_, target_, 1 << 20);
  }));
  ExpectNothingChanged();
  // The same source expands once the limit is gone, so the limit was the only cause of failure.
  EXPECT_TRUE(Gunzip(source_, target_, 1 << 20)) << "without the limit";
}

// Expansion while the data arrives gives GunzipFile's results over the same bytes, and touches the
// target only on Commit. Inputs larger than the channel show that a failed expansion still takes
// everything it is fed.
TEST_P(GunzipFileTest, ConcurrentExpansionMatchesGunzipFile) {
  const std::string large = SampleData(3 << 20);
  const std::string gzip = Gzip(large);
  std::string flipped = gzip;
  // Appending the uncompressed data after the damaged stream keeps feeding for 3 MiB after the
  // error.
  flipped[100] ^= 0xFF;
  struct Case {
    const char* name;
    std::string source;
    std::int64_t expandedSize;
  } cases[] = {
      {"large gzip", gzip, 3 << 20},
      {"two members", Gzip("first ") + Gzip("second"), 12},
      {"not gzip", "plain text, not compressed", 26},
      {"empty", "", 0},
      {"cut short", gzip.substr(0, gzip.size() / 2), 3 << 20},
      {"damaged early", flipped + large, 3 << 20},
      {"longer than listed", gzip, (3 << 20) - 1},
      {"shorter than listed", gzip, (3 << 20) + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(target_, "old contents");
    // GunzipFile into a separate reference file gives the expected result and bytes. The reference
    // is removed again, so the listing check below sees only source and target.
    const bool expected = Gunzip(Source(c.source), dir_ / "reference", c.expandedSize);
    const std::string reference = expected ? test::ReadFile(dir_ / "reference") : "";
    fs::remove(dir_ / "reference");

    {
      ConcurrentGunzip expansion(env_, target_, c.expandedSize, GetParam().make);
      ASSERT_TRUE(expansion.Started());
      // The input is fed in 16384-byte pieces; for the empty case the loop feeds nothing.
      for (std::size_t at = 0; at < c.source.size(); at += 16384) {
        expansion.Feed(c.source.data() + at, std::min<std::size_t>(16384, c.source.size() - at));
      }
      EXPECT_EQ(expansion.Finish(), expected);
      EXPECT_EQ(test::ReadFile(target_), "old contents") << "nothing reaches the target before Commit";
      // Commit is what replaces the target, and it must report the same result as Finish.
      EXPECT_EQ(expansion.Commit(), expected);
    }
    EXPECT_EQ(test::ReadFile(target_), expected ? reference : "old contents");
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin", "file.bin.gz"}));
  }
}

TEST_P(GunzipFileTest, ConcurrentExpansionLeftUncommittedLeavesTheTarget) {
  const std::string gzip = Gzip(SampleData(1 << 20));
  test::WriteFile(target_, "old contents");
  {
    // Finished but never committed: destroying the object must leave the target unchanged.
    ConcurrentGunzip finished(env_, target_, 1 << 20, GetParam().make);
    finished.Feed(gzip.data(), gzip.size());
    EXPECT_TRUE(finished.Finish());
  }
  {
    ConcurrentGunzip abandoned(env_, target_, 1 << 20, GetParam().make);  // a transfer that failed midway
    // Half the stream and then destruction must remove whatever had been written.
    abandoned.Feed(gzip.data(), gzip.size() / 2);
  }
  EXPECT_EQ(test::ReadFile(target_), "old contents");
  // Only the target is listed, because this test never writes a source file.
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"file.bin"}));

  // With the target read-only, the expansion must already fail at Finish, and Commit must return
  // false too.
  fs::permissions(target_, fs::perms::owner_read);
  ConcurrentGunzip readOnly(env_, target_, 1 << 20, GetParam().make);
  readOnly.Feed(gzip.data(), gzip.size());
  EXPECT_FALSE(readOnly.Finish());
  EXPECT_FALSE(readOnly.Commit());
  EXPECT_EQ(test::ReadFile(target_), "old contents");
}

// The lambda names each instantiation after InflaterCase::name, so test names end in zlib or isal.
INSTANTIATE_TEST_SUITE_P(Inflaters, GunzipFileTest,
                         testing::Values(InflaterCase{"zlib", &MakeZlibInflater}, InflaterCase{"isal", &MakeIsalInflater}),
                         [](const testing::TestParamInfo<InflaterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vexmor
