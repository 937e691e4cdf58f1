/*
 * Checks the number, field, text-encoding and path helpers, each against a table of inputs and
 * expected outputs. The encoding tests tie IsUtf8 to a round trip through AnsiToWide and
 * WideToUtf8. The folder test runs in a temporary directory through the default platform Env.
 */
#include <gtest/gtest.h>

#include "support/paths/paths.h"
#include "support/paths/text.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

// A number beyond signed 32 bits gives 0 rather than a clamped value, and so does a sign not
// followed straight by digits, as in " - 5". Leading blanks and trailing text are skipped.
TEST(ToIntOrZero, FollowsStrtolWithinSigned32Bits) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"42", 42},           {" 42", 42},          {"\t\n+42", 42},      {"-7", -7},
      {"42abc", 42},        {"153 ", 153},        {"abc", 0},           {"", 0},
      {"-", 0},             {" - 5", 0},          {"2147483647", 2147483647},
      {"2147483648", 0},    {"-2147483648", -2147483647 - 1},         {"-2147483649", 0},
      {"3000000000", 0},    {"99999999999999999999999", 0},           {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ToIntOrZero(c.text), c.expected) << '"' << c.text << '"';
}

TEST(SplitTabs, DropsEmptyFieldsAndTrimsNothing) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string line;
    Fields expected;
  } cases[] = {
      {"a\t\tb\t", {"a", "b"}},
      {"", {}},
      {"\t\t", {}},
      {"\ta b \tc\r", {"a b ", "c\r"}},
      {"one", {"one"}},
  };
  // Only TAB separates; blanks and a trailing carriage return stay inside fields, and empty fields
  // between TABs are dropped.
  for (const auto& c : cases) EXPECT_EQ(SplitTabs(c.line), c.expected) << c.line;
}

// Each bad byte, and each byte of a cut, overlong or surrogate sequence, becomes one U+FFFD, while
// decoding stops at the first NUL.
TEST(AnsiToWide, DecodesUtf8AndNeverFails) {
  struct Case {
    std::string text;
    std::wstring expected;
  } cases[] = {
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xE2\x82\xAC and \xF0\x9F\x8E\xAE", L"\u20AC and \U0001F3AE"},
      {std::string("ends\0here", 9), L"ends"},
      {"bad \xFF byte", L"bad \uFFFD byte"},
      {"cut \xE2\x82", L"cut \uFFFD\uFFFD"},
      {"overlong \xC0\xAF", L"overlong \uFFFD\uFFFD"},
      {"surrogate \xED\xA0\x80", L"surrogate \uFFFD\uFFFD\uFFFD"},
      {"\r\n", L"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(AnsiToWide(c.text), c.expected) << c.text;
  EXPECT_EQ(WideToUtf8(L"caf\u00E9 \U0001F3AE"), "caf\xC3\xA9 \xF0\x9F\x8E\xAE");
}

TEST(IsUtf8, ExactlyTheTextsAnsiToWideTakesAsWritten) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII", "plain", true},
      {"two to four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", true},
      {"largest code point", "\xF4\x8F\xBF\xBF", true},
      {"NUL", std::string("a\0b", 3), false},
      {"invalid byte", "bad \xFF byte", false},
      {"continuation without a lead", "\x80", false},
      {"cut sequence", "cut \xE2\x82", false},
      {"overlong", "overlong \xC0\xAF", false},
      {"overlong of three bytes", "\xE0\x80\xAF", false},
      {"surrogate", "surrogate \xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsUtf8(c.text), c.valid) << c.name;
    // IsUtf8 must agree with the round trip exactly, so a NUL, which cuts the wide text short,
    // makes text invalid.
    EXPECT_EQ(IsUtf8(c.text), WideToUtf8(AnsiToWide(c.text)) == c.text) << c.name;
  }
}

TEST(FileNameOf, TakesTheLastComponentOfEitherSeparator) {
  EXPECT_EQ(FileNameOf(L"Vexmor/system/data.bin"), L"data.bin");
  EXPECT_EQ(FileNameOf(L"C:\\Games\\launcher.exe"), L"launcher.exe");
  EXPECT_EQ(FileNameOf(L"Launcher Update"), L"Launcher Update");
  // A trailing separator leaves an empty name.
  EXPECT_EQ(FileNameOf(L"folder/"), L"");
}

// The file itself is never created. A repeat call with every folder present still succeeds, and a
// path with no separator succeeds with nothing to create.
TEST(CreateParentDirectories, CreatesMissingFoldersAndAcceptsExistingOnes) {
  test::TempDir dir;
  auto& env = platform::Env::Default();
  const auto file = dir / "Vexmor/system/deep/data.bin";
  EXPECT_TRUE(CreateParentDirectories(env, file));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Vexmor/system/deep"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(CreateParentDirectories(env, file));  // all present: nothing changes

  test::WriteFile(dir / "blocker", "a file where a folder should be");
  // A plain file standing where a folder is needed makes the call fail.
  EXPECT_FALSE(CreateParentDirectories(env, dir / "blocker/inner/file.bin"));
  EXPECT_TRUE(CreateParentDirectories(env, "no-separator"));
}

}  // namespace
}  // namespace vexmor
