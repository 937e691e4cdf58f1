/*
 * Checks FormatLogLine and RunLog on real files in a temporary folder. The line tests cover the
 * UTC stamp, the replacement of control characters by spaces and the byte bound with its
 * character-boundary cut. The RunLog tests cover appending after earlier runs, starting anew past
 * kLogBoundBytes while keeping exactly one earlier log, and repeating the run-start line at the
 * head of each new log. They also check that nothing is written through a symlink or folder
 * planted at the log's path.
 */
#include "patcher/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// A fixed instant passed as the time, so every formatted line begins with a known stamp of 20
// characters and a space.
constexpr auto kNoon = sys_days{std::chrono::year{2026} / 12 / 13} + 12h + 3min + 4s;

// getline drops each '\n' and yields no empty element after a final newline, so a file of three
// lines gives three entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(LogLineTest, CarriesTheUtcTimeAndOneLineOfText) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  // Line breaks and CR become spaces, so text from a server cannot begin a line of its own with a
  // forged stamp. ESC and DEL become spaces while the printable bytes after them stay. UTF-8 bytes
  // pass through unchanged.
  const Case cases[] = {
      {"plain", "address 1: unreachable", "2026-12-13T12:03:04Z address 1: unreachable\n"},
      {"a server's line breaks make no lines of their own", "HTTP 404\n2026-01-01T00:00:00Z forged\r",
       "2026-12-13T12:03:04Z HTTP 404 2026-01-01T00:00:00Z forged \n"},
      {"tabs and other controls become spaces", "a\tb\x1b[2Jc\x7f", "2026-12-13T12:03:04Z a b [2Jc \n"},
      {"UTF-8 stays as it is", "Vexmor/d\xc3\xa9j\xc3\xa0.pak", "2026-12-13T12:03:04Z Vexmor/d\xc3\xa9j\xc3\xa0.pak\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogLine(kNoon, c.text), c.line) << c.name;
}

TEST(LogLineTest, ALongTextIsCutToTheBoundAtACharacterBoundary) {
  // The time and its space take 21 bytes and the newline one, which leaves 2026 for the text: a
  // two-byte character at its last byte stands across the cut, and is left out whole.
  const std::string prefix(kLogLineMaxBytes - 23, 'x');
  const std::string line = FormatLogLine(kNoon, prefix + "\xc3\xa9" + std::string(5000, 'y'));
  // The bound holds and the newline survives the cut. Nothing from the 'y' tail is kept, and the
  // absent lead byte 0xC3 shows the two-byte character was dropped whole rather than split.
  EXPECT_LE(line.size(), kLogLineMaxBytes);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('y'), std::string::npos);
  EXPECT_EQ(line.find("\xc3"), std::string::npos) << "no half character at the cut";
}

// Each test gets a fresh folder; log is the current file and earlier the single kept predecessor.
class RunLogTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path log = dir / "Launcher.log";
  std::filesystem::path earlier = dir / "Launcher.log.1";
};

TEST_F(RunLogTest, AddsLinesAfterWhatEarlierRunsWrote) {
  test::WriteFile(log, "2026-12-12T10:00:00Z an earlier run\n");
  std::vector<std::string> echoed;
  // The callback receives each formatted line with its newline. The check below compares the
  // joined echoes with the file past the earlier run's line and its newline.
  RunLog runLog(platform::Env::Default(), dir.path(), [&](const std::string& line) { echoed.push_back(line); });
  runLog.Add("first");
  runLog.Add("second");

  const auto lines = Lines(test::ReadFile(log));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2026-12-12T10:00:00Z an earlier run");
  EXPECT_TRUE(lines[1].ends_with("Z first"));
  EXPECT_TRUE(lines[2].ends_with("Z second"));
  ASSERT_EQ(echoed.size(), 2u);
  EXPECT_EQ(echoed[0] + echoed[1], test::ReadFile(log).substr(lines[0].size() + 1)) << "the echo is the file's lines";
}

TEST_F(RunLogTest, PastItsBoundTheLogStartsAnewAndKeepsOneEarlierLog) {
  test::WriteFile(earlier, "the oldest log, to be dropped\n");
  RunLog runLog(platform::Env::Default(), dir.path());
  const std::string text(1000, 'x');
  // Three megabytes of lines: the log is begun anew three times.
  int written = 0;
  // About 3 MB of numbered lines of about 1 KB each make the log start anew more than once. Only
  // the latest predecessor survives, so the planted oldest log is overwritten.
  for (; written < 3 * 1024; ++written) runLog.Add(std::to_string(written) + " " + text);
  runLog.Add("last");

  const std::string current = test::ReadFile(log);
  const std::string previous = test::ReadFile(earlier);
  EXPECT_LE(current.size(), static_cast<std::size_t>(kLogBoundBytes));
  EXPECT_LE(previous.size(), static_cast<std::size_t>(kLogBoundBytes));
  // The log starts anew only once it is nearly full, within two maximum-length lines of the bound.
  EXPECT_GT(previous.size(), static_cast<std::size_t>(kLogBoundBytes) - 2 * kLogLineMaxBytes) << "it was full";
  EXPECT_TRUE(current.ends_with(" last\n"));
  // Nothing lost between the two: the current log goes on where the earlier one stops.
  const auto previousLines = Lines(previous);
  const auto currentLines = Lines(current);
  // Reads the number that follows the stamp's space.
  const auto numberOf = [](const std::string& line) { return std::stoi(line.substr(line.find(' ') + 1)); };
  // Consecutive numbers across the two files show that no line was dropped when the log started
  // anew.
  EXPECT_EQ(numberOf(previousLines.back()) + 1, numberOf(currentLines.front()));
  EXPECT_EQ(previous.find("oldest"), std::string::npos);
}

TEST_F(RunLogTest, ALogBegunInTheMiddleOfARunBeginsWithTheRunsLine) {
  RunLog runLog(platform::Env::Default(), dir.path());
  runLog.AddRunStart("run: launcher 153, update");
  const std::string text(1000, 'x');
  // Enough lines to make the log start anew at least once, so both files exist.
  for (int written = 0; written < 1536; ++written) runLog.Add(std::to_string(written) + " " + text);

  const auto previousLines = Lines(test::ReadFile(earlier));
  const auto currentLines = Lines(test::ReadFile(log));
  ASSERT_GE(currentLines.size(), 2u);
  EXPECT_TRUE(previousLines.front().ends_with("Z run: launcher 153, update")) << previousLines.front();
  EXPECT_TRUE(currentLines.front().ends_with("Z run: launcher 153, update")) << currentLines.front();
  // The line after the repeated run-start line continues the earlier log's numbering, so repeating
  // it cost no line.
  EXPECT_EQ(std::stoi(currentLines[1].substr(currentLines[1].find(' ') + 1)),
            std::stoi(previousLines.back().substr(previousLines.back().find(' ') + 1)) + 1)
      << "no line lost to the repeated one";
  const std::string current = test::ReadFile(log);
  // The search begins after the first newline, so only a second copy of the run line would match.
  EXPECT_EQ(current.find("run: launcher", current.find('\n')), std::string::npos) << "once per log";
}

TEST_F(RunLogTest, NeverWritesThroughWhatIsNoRegularFileOfItsOwn) {
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path& log, const std::filesystem::path& elsewhere);
  };
  const Case cases[] = {
      {"a symbolic link to another file",
       [](const std::filesystem::path& log, const std::filesystem::path& elsewhere) {
         std::filesystem::create_symlink(elsewhere, log);
       }},
      {"a dangling symbolic link",
       [](const std::filesystem::path& log, const std::filesystem::path& elsewhere) {
         std::filesystem::remove(elsewhere);
         std::filesystem::create_symlink(elsewhere, log);
       }},
      {"a folder", [](const std::filesystem::path& log, const std::filesystem::path&) {
         std::filesystem::create_directory(log);
       }},
  };
  for (const auto& c : cases) {
    // Each case gets its own folder, so one planted entry cannot affect the next.
    test::TempDir folder;
    const auto elsewhere = folder / "elsewhere.txt";
    test::WriteFile(elsewhere, "someone else's\n");
    c.plant(folder / "Launcher.log", elsewhere);

    RunLog runLog(platform::Env::Default(), folder.path());
    runLog.Add("a line");

    const bool dangling = std::string(c.name) == "a dangling symbolic link";
    // In the dangling case the plant removed elsewhere, so the check is that following the link
    // created nothing.
    if (dangling) {
      EXPECT_FALSE(std::filesystem::exists(elsewhere)) << c.name << ": nothing is made at the link's target";
    } else {
      EXPECT_EQ(test::ReadFile(elsewhere), "someone else's\n") << c.name;
    }
    EXPECT_NE(std::filesystem::symlink_status(folder / "Launcher.log").type(), std::filesystem::file_type::regular)
        << c.name << ": what was planted stays as it was";
  }
}

}  // namespace
}  // namespace vexmor
