/*
 * Tests ScanRoot, which walks a root directory and returns a RootScan: the publishable regular
 * files with slash-separated paths relative to the root and their sizes, sorted byte by byte, plus
 * one text problem for each path it refuses. Listed and HasProblemFor reduce a scan to what the
 * assertions compare. Trees are built under a TempDir with WriteFile, symbolic links, a FIFO and a
 * sparse file.
 */
#include "tools/publish/tree_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/testlib/temp_dir.h"

namespace vexmor::publish {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

std::vector<std::string> Listed(const RootScan& scan) {
  std::vector<std::string> paths;
  for (const SourceFile& file : scan.files) paths.push_back(file.listedPath);
  return paths;
}

// True when exactly one problem names this path.
bool HasProblemFor(const RootScan& scan, const std::string& listed) {
  // A problem starts with the listed path and ": ", so "Vexmor/a.pak" cannot match
  // "Vexmor/a.pak.gz: ..."; requiring a count of one also catches a path reported twice.
  return std::count_if(scan.problems.begin(), scan.problems.end(),
                       [&](const std::string& problem) { return problem.starts_with(listed + ": "); }) == 1;
}

TEST(PublishTreeScanTest, ListsRegularFilesSortedWithSlashes) {
  TempDir dir;
  WriteFile(dir / "game/Vexmor/b.dat", "bb");
  WriteFile(dir / "game/Vexmor/Data/a.pak", "a");
  WriteFile(dir / "game/Launcher.dat", "");
  WriteFile(dir / "game/Vexmor/Data/sub/deep.bin", "123");
  // An empty directory adds no entry.
  fs::create_directories(dir / "game/Vexmor/empty-folder");
  const RootScan scan = ScanRoot(dir / "game");
  EXPECT_TRUE(scan.problems.empty());
  // Byte order puts "L" (0x4C) before "V", and "Data/" before "b.dat" because "D" sorts before
  // "b".
  EXPECT_EQ(Listed(scan), (std::vector<std::string>{"Launcher.dat", "Vexmor/Data/a.pak",
                                                    "Vexmor/Data/sub/deep.bin", "Vexmor/b.dat"}));
  // files[2] is Vexmor/Data/sub/deep.bin, holding 3 bytes.
  EXPECT_EQ(scan.files[2].size, 3);
}

TEST(PublishTreeScanTest, FollowsLinksThatStayInsideTheRoot) {
  TempDir dir;
  WriteFile(dir / "game/Vexmor/real.dat", "data");
  // A relative target resolves from the link's own directory, so this points at
  // game/Vexmor/real.dat.
  fs::create_symlink("real.dat", dir / "game/Vexmor/alias.dat");
  fs::create_directory_symlink("Vexmor", dir / "game/Mirror");
  const RootScan scan = ScanRoot(dir / "game");
  EXPECT_TRUE(scan.problems.empty());
  // Links are listed under their own paths: the directory link Mirror repeats both of Vexmor's
  // entries.
  EXPECT_EQ(Listed(scan), (std::vector<std::string>{"Mirror/alias.dat", "Mirror/real.dat", "Vexmor/alias.dat",
                                                    "Vexmor/real.dat"}));
  // Mirror/alias.dat resolves through two links to real.dat, whose 4 bytes are the size.
  EXPECT_EQ(scan.files[0].size, 4);
}

TEST(PublishTreeScanTest, ReportsEveryPathItCannotPublish) {
  TempDir dir;
  WriteFile(dir / "outside.dat", "secret");
  WriteFile(dir / "game/Vexmor/good.dat", "ok");
  WriteFile(dir / "game/Vexmor/tab\there.dat", "x");
  WriteFile(dir / "game/Vexmor/back\\slash.dat", "x");
  WriteFile(dir / "game/Vexmor/\xff.dat", "x");
  // From game/Vexmor, "../../outside.dat" reaches dir/outside.dat, which is beyond the root.
  fs::create_symlink("../../outside.dat", dir / "game/Vexmor/escape.dat");
  // An absolute link to the temp directory, which contains the root, so it leads outside.
  fs::create_symlink(dir.path(), dir / "game/Vexmor/escape-folder");
  fs::create_symlink("missing.dat", dir / "game/Vexmor/dangling.dat");
  // ".." from game/Vexmor is game itself, so following it would loop.
  fs::create_directory_symlink("..", dir / "game/Vexmor/loop");
  // A FIFO is neither a regular file nor a directory.
  ASSERT_EQ(mkfifo((dir / "game/Vexmor/pipe").c_str(), 0600), 0);
  // Sizes beyond 32 bits are listed; a sparse file costs no space. (A file beyond 2^53 cannot be
  // made on the file systems tests run on.)
  WriteFile(dir / "game/Vexmor/huge.pak", "");
  // 2^32 + 1 = 4294967297 bytes, one past what 32 bits hold.
  fs::resize_file(dir / "game/Vexmor/huge.pak", (std::uintmax_t{1} << 32) + 1);
  const RootScan scan = ScanRoot(dir / "game");
  EXPECT_EQ(Listed(scan), (std::vector<std::string>{"Vexmor/good.dat", "Vexmor/huge.pak"}));
  EXPECT_EQ(scan.files[1].size, (std::int64_t{1} << 32) + 1);
  for (const char* refused :
       {"Vexmor/tab\there.dat", "Vexmor/back\\slash.dat", "Vexmor/\xff.dat", "Vexmor/escape.dat",
        "Vexmor/escape-folder", "Vexmor/dangling.dat", "Vexmor/loop", "Vexmor/pipe"}) {
    EXPECT_TRUE(HasProblemFor(scan, refused)) << refused;
  }
  // Exactly the eight refused paths are reported; good.dat and huge.pak add none.
  EXPECT_EQ(scan.problems.size(), 8u);
}

TEST(PublishTreeScanTest, ReportsFilesThatWouldBeOneOnAPlayersMachine) {
  TempDir dir;
  for (const char* file : {"Vexmor/A.pak", "Vexmor/a.pak", "Vexmor/Data/x", "Vexmor/data/x", "Vexmor/Data/y",
                           "Vexmor/b.dat", "Vexmor/b.dat.gz", "Vexmor/c", "Vexmor/C.GZ", "Vexmor/d.gz"}) {
    WriteFile(dir / "game" / file, "x");
  }
  const RootScan scan = ScanRoot(dir / "game");
  // Sorted byte by byte, the first of a pair is kept and the other one is the problem.
  for (const char* refused : {"Vexmor/a.pak", "Vexmor/data/x", "Vexmor/b.dat.gz", "Vexmor/C.GZ"}) {
    EXPECT_TRUE(HasProblemFor(scan, refused)) << refused;
  }
  EXPECT_EQ(scan.problems.size(), 4u);
  // The first problem reported is a clash of names that differ only in letter case.
  EXPECT_NE(scan.problems[0].find("only in letter case"), std::string::npos) << scan.problems[0];
}

// The launcher writes these names itself: a game file there would be overwritten, removed or
// taken for the launcher's own.
TEST(PublishTreeScanTest, ReportsFilesWithNamesTheLauncherGivesItsOwnFiles) {
  TempDir dir;
  // Refused here are compressed or .kept names of the existing a.pak, .vexmor-new names, and
  // launcher names at the root in any case. The allowed list keeps a.pak.kept, b.zst with no b
  // beside it, Launcher.ini below the root, and Launcher.ini.txt.
  const std::vector<std::string> refused = {
      "Vexmor/a.pak.gz",     "Vexmor/a.pak.ZST",         "Vexmor/a.pak.gz.kept", "Vexmor/a.pak.zst.kept",
      "Vexmor/a.pak.vexmor-new", "launcher.INI",         "Launcher.ini.vexmor-new", "latest_launcher.is_downloaded",
      "latest_launcher.is_downloaded.kept", "old_launcher.bak"};
  WriteFile(dir / "game/Vexmor/a.pak", "x");
  for (const std::string& file : refused) WriteFile(dir / "game" / file, "x");
  for (const char* allowed : {"Vexmor/a.pak.kept", "Vexmor/Launcher.ini", "Vexmor/b.zst", "Launcher.ini.txt"}) {
    WriteFile(dir / "game" / allowed, "x");
  }
  const RootScan scan = ScanRoot(dir / "game");
  for (const std::string& file : refused) EXPECT_TRUE(HasProblemFor(scan, file)) << file;
  // Each refused name is reported once, and the allowed names add nothing.
  EXPECT_EQ(scan.problems.size(), refused.size());
}

TEST(PublishTreeScanTest, MissingRootIsAProblem) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // A missing root and a root that is a regular file each give exactly one problem.
  EXPECT_EQ(ScanRoot(dir / "missing").problems.size(), 1u);
  EXPECT_EQ(ScanRoot(dir / "file").problems.size(), 1u);
}

}  // namespace
}  // namespace vexmor::publish
