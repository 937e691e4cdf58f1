/*
 * Checks EncodeUrlPath against a table: blanks, hash, question and percent signs, quotes, angle
 * brackets, backquote, braces, control bytes, NUL and the bytes of characters beyond ASCII become
 * %XX in upper-case hex. Letters, digits, slashes and the listed marks pass through as they are. A
 * percent already in a name is escaped again, so %20 becomes %2520.
 */
#include "support/http/url_path.h"

#include <gtest/gtest.h>

namespace vexmor {
namespace {

struct EncodingCase {
  const char* name;
  // A std::string lets a row hold a NUL byte, which a C string would end at.
  std::string path;
  std::string url;
};

TEST(EncodeUrlPath, EscapesOnlyWhatAUrlPathCannotCarry) {
  const EncodingCase cases[] = {
      {"plain names and folders stay", "files/Vexmor/data/world.pak.gz", "files/Vexmor/data/world.pak.gz"},
      {"a blank", "files/My File.dat.gz", "files/My%20File.dat.gz"},
      {"a hash would start a fragment", "files/a#1.dat", "files/a%231.dat"},
      {"a question mark would start a query", "files/a?b", "files/a%3Fb"},
      {"a percent sign would start an escape", "files/100%.txt", "files/100%25.txt"},
      {"an escape in a name is not taken as one", "files/a%20b", "files/a%2520b"},
      {"every byte of a character beyond ASCII", "files/carte_\xC3\xA9t\xC3\xA9.pak",
       "files/carte_%C3%A9t%C3%A9.pak"},
      {"control characters and delete", std::string("a\x01\x7F", 3), "a%01%7F"},
      {"a NUL byte", std::string("a\0b", 3), "a%00b"},
      {"quotes, angle brackets, backquote and braces", "\"<>`{}", "%22%3C%3E%60%7B%7D"},
      {"marks the path carries as they are", "a-b_c.d~e!$&'()*+,;=:@[]^|",
       "a-b_c.d~e!$&'()*+,;=:@[]^|"},
      {"separators between names stay", "a b/c d", "a%20b/c%20d"},
      {"empty", "", ""},
  };
  // The case name is streamed after the check, so a failing row says which case broke.
  for (const EncodingCase& c : cases) EXPECT_EQ(EncodeUrlPath(c.path), c.url) << c.name;
}

}  // namespace
}  // namespace vexmor
