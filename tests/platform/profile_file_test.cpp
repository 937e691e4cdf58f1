/*
 * Exercises the settings-file helpers: ReadProfileInt gives a key's value in a section as a number
 * or a default, and WriteProfileValue sets one key and reports whether it could. Section and key
 * names match without regard to case, and CRLF endings are read. A write replaces the file as a
 * whole, so the tests check the folder holds nothing beside it, that failed writes leave the old
 * text, and that links, pipes and oversized files are treated as no file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "platform/system/profile_file.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor::platform {
namespace {

namespace fs = std::filesystem;

// Sorted names, so comparing with a one-name vector proves no temporary or extra file is left in
// the folder.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ProfileFileTest : public testing::Test {
 protected:
  Env& env_ = Env::Default();
  test::TempDir dir_;
  fs::path file_ = dir_ / "Launcher.ini";
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 7);
  test::WriteFile(file_, "[Other]\nVersion=3\n[Patch]\nAnnounce=4\n");
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 7);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Missing", "Announce", -1), -1);
  // The lowercase section and uppercase key still find [Patch] and Announce=4.
  EXPECT_EQ(ReadProfileInt(env_, file_, "patch", "ANNOUNCE", 7), 4);
  // A directory at the path reads as a missing file and gives the default.
  EXPECT_EQ(ReadProfileInt(env_, dir_.path(), "Patch", "Version", 7), 7) << "a directory";
}

TEST_F(ProfileFileTest, PresentKeyIsReadAsANumber) {
  test::WriteFile(file_, "[Patch]\r\nVersion=25abc\r\nAnnounce=none\r\nEmpty=\r\n");
  // Only leading digits count: 25abc gives 25, while none or an empty value give 0, not the
  // default.
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 25);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Announce", 7), 0);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Empty", 7), 0);
}

TEST_F(ProfileFileTest, WriteCreatesTheFileAndReadsBack) {
  ASSERT_TRUE(WriteProfileValue(env_, file_, "Patch", "Version", "0"));
  ASSERT_TRUE(WriteProfileValue(env_, file_, "Patch", "Announce", "3"));
  ASSERT_TRUE(WriteProfileValue(env_, file_, "Patch", "Version", "25"));
  // Rewriting Version changes its line in place instead of adding one, the new key follows it, and
  // a created file uses LF endings.
  EXPECT_EQ(test::ReadFile(file_), "[Patch]\nVersion=25\nAnnounce=3\n");
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 25);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"Launcher.ini"});
}

TEST_F(ProfileFileTest, WriteKeepsEveryOtherLine) {
  test::WriteFile(file_, "; written by hand\r\n[Patch]\r\nversion = 3 ; old\r\nAnnounce=2\r\n\r\n[Mine]\r\nx = y\r\n");
  ASSERT_TRUE(WriteProfileValue(env_, file_, "PATCH", "Version", "25"));
  // Only the matching line is rewritten, as key=value with the file's own spelling version and
  // without the spaces and trailing comment; the CRLF endings, the comment, the blank line, the
  // [Patch] header and the other section stay.
  EXPECT_EQ(test::ReadFile(file_), "; written by hand\r\n[Patch]\r\nversion=25\r\nAnnounce=2\r\n\r\n[Mine]\r\nx = y\r\n");
}

TEST_F(ProfileFileTest, FailedWriteLeavesTheFile) {
  EXPECT_FALSE(WriteProfileValue(env_, dir_ / "missing" / "Launcher.ini", "Patch", "Version", "1"))
      << "missing folder";

  test::WriteFile(file_, "[Patch]\nVersion=3\n");
  // Read-only for owner and group; both failing writes below are checked against the unchanged
  // text.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(WriteProfileValue(env_, file_, "Patch", "Version", "4")) << "read-only file";
  // Refused, since the line break would put a section header of its own into the file.
  EXPECT_FALSE(WriteProfileValue(env_, file_, "Patch", "Version", "4\n[x]")) << "value with a line break";
  EXPECT_EQ(test::ReadFile(file_), "[Patch]\nVersion=3\n");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"Launcher.ini"});

  const fs::path folder = dir_ / "folder.ini";
  fs::create_directory(folder);
  EXPECT_FALSE(WriteProfileValue(env_, folder, "Patch", "Version", "4")) << "a directory";
  EXPECT_TRUE(fs::is_directory(folder));
}

// Nobody writes to the pipe: reading must not wait for a writer, and it is no file to replace.
TEST_F(ProfileFileTest, APipeInTheFilesPlaceIsNeitherWaitedForNorReplaced) {
  // A FIFO with no writer, so an ordinary open for reading could block forever.
  ASSERT_EQ(mkfifo(file_.c_str(), 0644), 0);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 7);
  EXPECT_FALSE(WriteProfileValue(env_, file_, "Patch", "Version", "4"));
  EXPECT_TRUE(fs::is_fifo(file_));
}

// What stands at the name and is no settings file of the launcher's own is read as no file: a link
// copies nothing of its target into the folder, and a write replaces the link, not its target.
TEST_F(ProfileFileTest, ALinkOrAnOversizedFileIsReadAsNoFile) {
  test::WriteFile(dir_ / "elsewhere.ini", "[Patch]\nVersion=3\nsecret=1\n");
  fs::create_symlink(dir_ / "elsewhere.ini", file_);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 7);
  // The write puts a regular file at the name in place of the link, and the link's target is left
  // as it was.
  EXPECT_TRUE(WriteProfileValue(env_, file_, "Patch", "Version", "4"));
  EXPECT_FALSE(fs::is_symlink(file_));
  EXPECT_EQ(test::ReadFile(file_), "[Patch]\nVersion=4\n");
  EXPECT_EQ(test::ReadFile(dir_ / "elsewhere.ini"), "[Patch]\nVersion=3\nsecret=1\n");

  // The padding makes the file oversized, so even a valid Version key is ignored.
  test::WriteFile(file_, "[Patch]\nVersion=3\n" + std::string(64 * 1024, ';'));
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 7), 7);
}

// The version record and the announcement may be written from two threads at once: each write
// keeps the other's key, and the two never meet at the one temporary name of the file.
TEST_F(ProfileFileTest, TwoThreadsWritingAtOnceKeepEachOthersKeys) {
  constexpr int kWrites = 50;
  // The write runs before the && so every one is made, and one failure of the 50 leaves the flag
  // false.
  auto writeAll = [this](const char* key, bool& allWritten) {
    for (int i = 1; i <= kWrites; ++i) allWritten = WriteProfileValue(env_, file_, "Patch", key, std::to_string(i)) && allWritten;
  };
  bool versionWritten = true;
  bool announceWritten = true;
  std::thread other(writeAll, "Announce", std::ref(announceWritten));
  writeAll("Version", versionWritten);
  other.join();
  EXPECT_TRUE(versionWritten);
  EXPECT_TRUE(announceWritten);
  // Both keys ending at 50 shows neither thread's last write dropped the other's key.
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Version", 0), kWrites);
  EXPECT_EQ(ReadProfileInt(env_, file_, "Patch", "Announce", 0), kWrites);
  // Only the settings file is left, so the two writers' temporary files neither collided nor
  // stayed behind.
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"Launcher.ini"});
}

}  // namespace
}  // namespace vexmor::platform
