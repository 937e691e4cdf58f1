/*
 * Checks that a removed-files list of tab-separated path, decimal size and upper-case hex CRC
 * lines is read into RemovedFile entries and written back byte for byte. It also checks that any
 * one bad line refuses the whole list and leaves the caller's vector as it was, and that a listed
 * path matches across letter case but not across accents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/patchinfo/removed_list.h"

namespace vexmor {
namespace {

TEST(ReadRemovedList, SoundListsAreReadAsWritten) {
  // Each field is tested at its ends: a size of 0 and of 2147483647, and a path with letters
  // beyond ASCII.
  const std::string text = "Vexmor/Data/old.pak\t0\t00000000\nété/x\t2147483647\tFFFFFFFF\n";
  std::vector<RemovedFile> files;
  ASSERT_EQ(ReadRemovedList(text, files), "");
  EXPECT_EQ(files, (std::vector<RemovedFile>{{"Vexmor/Data/old.pak", 0, "00000000"}, {"été/x", 2147483647, "FFFFFFFF"}}));
  // Writing the list back gives the same text, so a well-formed list survives a read and a write
  // unchanged.
  EXPECT_EQ(RemovedListText(files), text);
}

// A list that names a file it should not (outside the folder, a device) is refused whole: the
// launcher removes files by it.
TEST(ReadRemovedList, OneMalformedLineRefusesTheWholeList) {
  struct Case {
    const char* name;
    std::string line;
    const char* problem;
  } cases[] = {
      {"a path leaving the folder", "../Launcher.ini\t5\t0A1B2C3D\n", "line 2 path"},
      {"an absolute path", "/etc/passwd\t5\t0A1B2C3D\n", "line 2 path"},
      {"lower-case CRC", "a.txt\t5\t0a1b2c3d\n", "line 2 has a CRC"},
      {"a size with a sign", "a.txt\t+5\t0A1B2C3D\n", "line 2 has a size"},
      {"a field missing", "a.txt\t0A1B2C3D\n", "line 2 has 2 fields instead of 3"},
      {"no line end", "a.txt\t5\t0A1B2C3D", "line 2 does not end in a line feed"},
  };
  for (const Case& c : cases) {
    // The vector starts with one entry, so the test can see that a refused list neither clears it
    // nor appends to it.
    std::vector<RemovedFile> files{{"kept", 1, "00000000"}};
    const std::string problem = ReadRemovedList("b.txt\t1\t00000000\n" + c.line, files);
    EXPECT_TRUE(problem.starts_with(c.problem)) << c.name << ": " << problem;
    EXPECT_EQ(files.size(), 1u) << c.name << ": nothing is filled in";
  }
}

TEST(IsListedAnyCase, APathListedInAnyLetterCaseIsTheSameFile) {
  std::vector<PatchEntry> listed(1);
  listed[0].path = "Vexmor/Data/Été.txt";
  EXPECT_TRUE(IsListedAnyCase("vexmor/data/été.TXT", listed));
  EXPECT_FALSE(IsListedAnyCase("Vexmor/Data/Ete.txt", listed));
}

}  // namespace
}  // namespace vexmor
