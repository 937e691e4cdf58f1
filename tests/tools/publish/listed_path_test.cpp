/*
 * Tests ListedPathProblem, which returns an empty string for a path the checksum list may carry
 * and a reason otherwise. Separators, control characters, malformed UTF-8, path traversal, Windows
 * device names, trailing dots, stream colons and characters Windows forbids are rejected. Blanks,
 * #, %, text that reads like an escape, and non-ASCII letters are accepted.
 */
#include "tools/publish/listed_path.h"

#include <gtest/gtest.h>

namespace vexmor::publish {
namespace {

struct PathCase {
  const char* name;
  std::string path;
  bool publishable;
};

TEST(PublishListedPathTest, AcceptsWhatTheListAndTheAddressesCarry) {
  // The table checks only whether the result is empty; SaysWhy checks the wording. The \x01 case
  // is split into two literals so the hex escape ends before b, which would otherwise be read as
  // part of it.
  const PathCase cases[] = {
      {"nested", "Vexmor/VexmorGame.exe", true},
      {"single name", "Launcher.dat", true},
      {"UTF-8 letters", "Vexmor/Données/carte_été.pak", true},
      {"punctuation", "Vexmor/a-b_c+d(1),e=f~g!.dat", true},
      {"TAB", "Vexmor/a\tb", false},
      {"line feed", "Vexmor/a\nb", false},
      {"carriage return", "Vexmor/ab\r", false},
      {"backslash", "Vexmor\\a.dat", false},
      {"other control character",
       "Vexmor/a\x01"
       "b",
       false},
      {"delete character", "Vexmor/a\x7f", false},
      {"blank", "Vexmor/My File.dat", true},
      {"hash", "Vexmor/a#b", true},
      {"percent", "Vexmor/100%.dat", true},
      {"what reads as an escape", "Vexmor/a%20b", true},
      {"question mark, which Windows does not allow", "Vexmor/a?b", false},
      {"invalid byte", "Vexmor/\xff.dat", false},
      {"overlong slash", "Vexmor/\xc0\xaf", false},
      {"surrogate", "Vexmor/\xed\xa0\x80", false},
      {"truncated sequence", "Vexmor/\xe2\x82", false},
      {"empty", "", false},
      {"leading separator", "/etc/passwd", false},
      {"doubled separator", "Vexmor//a", false},
      {"trailing separator", "Vexmor/", false},
      {"parent folder", "Vexmor/../../x", false},
      {"current folder", "./Vexmor/a", false},
      {"Windows device", "Vexmor/Nul.txt", false},
      {"name ending in a dot", "Vexmor/data./a", false},
      {"data stream", "Vexmor/a:b", false},
      {"character Windows does not allow", "Vexmor/a*b", false},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(ListedPathProblem(c.path).empty(), c.publishable) << c.name;
  }
}

TEST(PublishListedPathTest, SaysWhy) {
  // Each reason names the rule broken. Device names match in any letter case and with a digit
  // suffix, as Nul.txt above and com3.log here show.
  EXPECT_NE(ListedPathProblem("a\tb").find("TAB"), std::string::npos);
  EXPECT_NE(ListedPathProblem("a\\b").find("backslash"), std::string::npos);
  EXPECT_NE(ListedPathProblem("\xff").find("UTF-8"), std::string::npos);
  EXPECT_NE(ListedPathProblem("Vexmor/com3.log").find("device"), std::string::npos);
  EXPECT_NE(ListedPathProblem("Vexmor/a.").find("Windows drops"), std::string::npos);
}

}  // namespace
}  // namespace vexmor::publish
