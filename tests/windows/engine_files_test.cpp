// The engine's own file formats on Windows files: "Launcher.ini" through the profile functions,
// and gzip expansion over a target.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <string>

#include "platform/system/env.h"
#include "platform/system/profile_file.h"
#include "support/gunzip/gunzip_file.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor::test {
namespace {

// Builds a gzip stream in memory, since the value 16 + MAX_WBITS makes zlib write a gzip header
// and trailer instead of its own wrapper. The whole input goes to a single deflate call with
// Z_FINISH, so the output buffer must already hold everything; the string is then cut to
// total_out.
std::string Gzip(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound from deflateBound plus 32 spare bytes is what lets one Z_FINISH call finish without
  // running out of output room.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Each test gets the default Env and a temporary folder of its own.
class EngineFilesTest : public ::testing::Test {
 public:
  platform::Env& env = platform::Env::Default();
  TempDir dir;
};

// A missing file reads as the given default, 0, and the first write creates "[Patch]" with its
// key.
TEST_F(EngineFilesTest, LauncherIniIsCreatedEditedAndLeftAloneWhenReadOnly) {
  const auto ini = dir / "Launcher.ini";
  EXPECT_EQ(platform::ReadProfileInt(env, ini, "Patch", "Version", 0), 0);
  ASSERT_TRUE(platform::WriteProfileValue(env, ini, "Patch", "Version", "12"));
  EXPECT_EQ(ReadFile(ini), "[Patch]\nVersion=12\n");

  // An existing file with a comment, lowercase names and CRLF line endings is edited in place.
  // Section and key match regardless of case, and every other line, the names' own case and the
  // line endings are kept.
  WriteFile(ini, "; the player's note\r\n[patch]\r\nversion=3\r\nAnnounce=5\r\n");
  ASSERT_TRUE(platform::WriteProfileValue(env, ini, "Patch", "Version", "15"));
  EXPECT_EQ(ReadFile(ini), "; the player's note\r\n[patch]\r\nversion=15\r\nAnnounce=5\r\n");
  EXPECT_EQ(platform::ReadProfileInt(env, ini, "PATCH", "announce", 0), 5);

  // Once the file is read-only the write reports failure, and the value read back is still 15.
  ASSERT_TRUE(SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(platform::WriteProfileValue(env, ini, "Patch", "Version", "0"));
  EXPECT_EQ(platform::ReadProfileInt(env, ini, "Patch", "Version", 0), 15);
}

// Expanding 200000 'g' bytes must replace the target's "old" content completely, with the expected
// size passed in.
TEST_F(EngineFilesTest, GunzipReplacesTheTargetUnlessItIsReadOnly) {
  const std::string data(200000, 'g');
  WriteFile(dir / "data.bin.gz", Gzip(data));
  WriteFile(dir / "data.bin", "old");
  const auto source = env.OpenForReading(dir / "data.bin.gz");
  ASSERT_TRUE(source);
  ASSERT_TRUE(GunzipFile(env, *source, dir / "data.bin", static_cast<std::int64_t>(data.size())));
  EXPECT_EQ(ReadFile(dir / "data.bin"), data);

  // A read-only target makes GunzipFile fail and keeps its content.
  WriteFile(dir / "read-only.bin", "old");
  ASSERT_TRUE(SetFileAttributesW((dir / "read-only.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(GunzipFile(env, *source, dir / "read-only.bin", static_cast<std::int64_t>(data.size())));
  EXPECT_EQ(ReadFile(dir / "read-only.bin"), "old");
}

}  // namespace
}  // namespace vexmor::test
