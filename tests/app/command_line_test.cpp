/*
 * Checks ParseCommandLine against tables of argument lists. Each case gives the expected validity
 * and the fields of the parsed line, and a rejected line must leave a non-empty error. The window
 * switches and the headless options are read in one pass, so the tables cover where each may stand
 * and which combinations are refused. The last two tests parse back what ProxyArguments and
 * HeadlessArguments build, since a self-update restarts the launcher with those arguments and
 * every option must come back as it was.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace vexmor {
namespace {

// The window switch is matched inside any argument and with its exact letter case, so
// "x-multiwindowy" sets it and "-MultiWindow" does not. Unknown arguments are ignored only outside
// headless mode, and the answers and verbose need --headless. With --version the line is valid
// whatever else it holds: in the last case headless still reads true, the clashing answers and the
// unknown --colour are not reported, and the answers stay Ask.
TEST(CommandLine, ReadsTheSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool valid;
    bool multiWindow;
    bool version;
    bool headless;
    bool repair;
    HeadlessAnswers answers;
  } cases[] = {
      {"none", {}, true, false, false, false, false, HeadlessAnswers::Ask},
      {"multiwindow", {"-multiwindow"}, true, true, false, false, false, HeadlessAnswers::Ask},
      {"inside a longer argument", {"x-multiwindowy"}, true, true, false, false, false, HeadlessAnswers::Ask},
      {"other letter case", {"-MultiWindow"}, true, false, false, false, false, HeadlessAnswers::Ask},
      {"unknown ignored by the window", {"/something"}, true, false, false, false, false, HeadlessAnswers::Ask},
      {"headless", {"--headless"}, true, false, false, true, false, HeadlessAnswers::Ask},
      {"self-update restart", {"-multiwindow", "--headless", "--yes"}, true, true, false, true, false, HeadlessAnswers::Yes},
      {"repair no", {"--headless", "--repair", "--no"}, true, false, false, true, true, HeadlessAnswers::No},
      {"yes and no", {"--headless", "--yes", "--no"}, false, false, false, false, false, HeadlessAnswers::Ask},
      {"unknown in headless", {"--headless", "--yess"}, false, false, false, false, false, HeadlessAnswers::Ask},
      {"yes without headless", {"--yes"}, false, false, false, false, false, HeadlessAnswers::Ask},
      {"verbose without headless", {"--verbose"}, false, false, false, false, false, HeadlessAnswers::Ask},
      {"version", {"--version"}, true, false, true, false, false, HeadlessAnswers::Ask},
      {"version wins over everything else", {"--headless", "--yes", "--no", "--version", "--colour"}, true, false,
       true, true, false, HeadlessAnswers::Ask},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto line = ParseCommandLine(c.arguments, error);
    // ASSERT ends the test at the first case whose validity differs, so the field checks below
    // never read an empty optional.
    ASSERT_EQ(line.has_value(), c.valid) << c.name;
    if (!line) {
      // Every rejected line must say why; the fields of a rejected line are not compared.
      EXPECT_FALSE(error.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(line->multiWindow, c.multiWindow) << c.name;
    EXPECT_EQ(line->version, c.version) << c.name;
    EXPECT_EQ(line->headless, c.headless) << c.name;
    EXPECT_EQ(line->headlessOptions.repair, c.repair) << c.name;
    EXPECT_EQ(line->headlessOptions.answers, c.answers) << c.name;
  }
}

// -handover is read next to -multiwindow both for the window and after --headless; a line without
// it leaves handedOver false.
TEST(CommandLine, ASelfUpdatesHandOverIsReadByTheWindowAndTheHeadlessMode) {
  for (const auto& arguments : {std::vector<std::string>{"-multiwindow", "-handover"},
                                std::vector<std::string>{"-multiwindow", "-handover", "--headless", "--yes"}}) {
    std::string error;
    const auto line = ParseCommandLine(arguments, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->handedOver);
  }
  std::string error;
  EXPECT_FALSE(ParseCommandLine({"--headless"}, error)->handedOver);
}

// Valid rates are 0, for no limit, or 16 through 2147483647, written as bare decimal digits.
// 2147483648 is refused as not a whole number rather than as too large, and so is --headless when
// it stands where the rate should be. The rate may come before --headless but is refused on a line
// without it.
TEST(CommandLine, ReadsTheDownloadLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::int64_t> limit;  // nullopt: none given
    const char* error;                  // a part of the error text; nullptr: valid
  } cases[] = {
      {"none", {"--headless"}, std::nullopt, nullptr},
      {"a rate", {"--headless", "--limit-rate", "64"}, 64, nullptr},
      {"before headless", {"--limit-rate", "64", "--headless", "--yes"}, 64, nullptr},
      {"no limit", {"--headless", "--limit-rate", "0"}, 0, nullptr},
      {"the least", {"--headless", "--limit-rate", "16"}, 16, nullptr},
      {"the most", {"--headless", "--limit-rate", "2147483647"}, 2147483647, nullptr},
      {"below the least", {"--headless", "--limit-rate", "15"}, std::nullopt, "at least 16"},
      {"beyond the most", {"--headless", "--limit-rate", "2147483648"}, std::nullopt, "whole number"},
      {"missing", {"--headless", "--limit-rate"}, std::nullopt, "needs a rate"},
      {"the next option is no rate", {"--limit-rate", "--headless"}, std::nullopt, "whole number"},
      {"negative", {"--headless", "--limit-rate", "-5"}, std::nullopt, "whole number"},
      {"signed", {"--headless", "--limit-rate", "+64"}, std::nullopt, "whole number"},
      {"with a unit", {"--headless", "--limit-rate", "64k"}, std::nullopt, "whole number"},
      {"fraction", {"--headless", "--limit-rate", "64.5"}, std::nullopt, "whole number"},
      {"empty", {"--headless", "--limit-rate", ""}, std::nullopt, "whole number"},
      {"without headless", {"--limit-rate", "64"}, std::nullopt, "belong to --headless"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto line = ParseCommandLine(c.arguments, error);
    if (c.error) {
      EXPECT_FALSE(line) << c.name;
      // Errors are matched by a part of their text, so the wording around that part may change.
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      continue;
    }
    ASSERT_TRUE(line) << c.name << ": " << error;
    // A valid line yields the rate as given, or nullopt when --limit-rate is absent.
    EXPECT_EQ(line->headlessOptions.limitRateKiBps, c.limit) << c.name;
  }
}

// A self-update restarts the new launcher with these: every option must come back as it was.
TEST(CommandLine, ReadsTheProxyForTheWindowAndTheHeadlessModeAndHandsItOn) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool valid;
    // nullopt when no --proxy is given; a missing or empty address makes the whole line invalid.
    std::optional<std::string> proxy;
  } cases[] = {
      {"none", {}, true, std::nullopt},
      {"window", {"--proxy", "http://proxy.test:3128"}, true, "http://proxy.test:3128"},
      {"headless", {"--headless", "--proxy", "http://u:p@proxy.test:8080", "--yes"}, true, "http://u:p@proxy.test:8080"},
      {"missing address", {"--headless", "--proxy"}, false, std::nullopt},
      {"empty address", {"--proxy", ""}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto line = ParseCommandLine(c.arguments, error);
    ASSERT_EQ(line.has_value(), c.valid) << c.name;
    if (!line) {
      EXPECT_NE(error.find("--proxy"), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(line->proxy, c.proxy) << c.name;
    // A launcher installed by a self-update is started with the same proxy.
    std::vector<std::string> relaunch = ProxyArguments(line->proxy);
    // The proxy arguments are parsed with --headless in front, and the proxy must come back equal,
    // nullopt included when none was given.
    relaunch.insert(relaunch.begin(), "--headless");
    EXPECT_EQ(ParseCommandLine(relaunch, error)->proxy, c.proxy) << c.name;
  }
}

// Builds arguments from every combination of the headless options, 2 × 3 × 3 × 2 = 36 in all, with
// a limit of 0 and one of 300, and requires each to parse back into the same options with headless
// set.
TEST(CommandLine, HeadlessArgumentsReadBackAsTheSameOptions) {
  for (bool repair : {false, true}) {
    for (HeadlessAnswers answers : {HeadlessAnswers::Ask, HeadlessAnswers::Yes, HeadlessAnswers::No}) {
      for (std::optional<std::int64_t> limit : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                                                std::optional<std::int64_t>{300}}) {
        for (bool verbose : {false, true}) {
          std::string error;
          const auto line = ParseCommandLine(HeadlessArguments({repair, answers, limit, verbose}), error);
          ASSERT_TRUE(line) << error;
          EXPECT_TRUE(line->headless);
          EXPECT_EQ(line->headlessOptions.repair, repair);
          EXPECT_EQ(line->headlessOptions.answers, answers);
          EXPECT_EQ(line->headlessOptions.limitRateKiBps, limit);
          EXPECT_EQ(line->headlessOptions.verbose, verbose);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexmor
