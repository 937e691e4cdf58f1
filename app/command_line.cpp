/*
 * Turns the launcher's arguments into a CommandLine and back again. ParseCommandLine walks the
 * list once, lets "--limit-rate" and "--proxy" consume the argument after them, and keeps errors
 * aside so it can check them in a fixed order once every argument is read. HeadlessArguments and
 * ProxyArguments rebuild argument lists that ParseCommandLine reads back into the same options.
 */
#include "app/command_line.h"

#include <charconv>

#include "app/folder_lock.h"
#include "patcher/download_limits.h"

namespace vexmor {
namespace {

constexpr const char* kLimitRate = "--limit-rate";
constexpr const char* kProxy = "--proxy";
constexpr std::int64_t kMaxLimitRateKiBps = 2147483647;  // what "Launcher.ini" can hold too

// The value of --limit-rate: a whole number of KiB/s, 0 for no limit.
std::optional<std::int64_t> ReadLimitRate(const std::string& text, std::string& error) {
  std::int64_t value = -1;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The first-character test rejects a sign or leading space, and the end test rejects trailing
  // text: "12k" stops at 'k' and fails.
  if (text.empty() || text.front() < '0' || text.front() > '9' || failure != std::errc() ||
      end != text.data() + text.size() || value > kMaxLimitRateKiBps) {
    error = std::string(kLimitRate) + " takes a whole number of KiB/s (0: no limit), not \"" + text + "\"";
    return std::nullopt;
  }
  // Below the least rate, the transfers would crawl towards the low-speed limit that ends them.
  if (value > 0 && value < kMinDownloadKiBps) {
    error = std::string(kLimitRate) + " takes 0 (no limit) or at least " + std::to_string(kMinDownloadKiBps) +
            " KiB/s, not " + text;
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error) {
  CommandLine line;
  line.arguments = arguments;
  std::string joined;
  bool yes = false;
  bool no = false;
  std::vector<std::string> unknown;
  std::string limitRateError;
  std::string proxyError;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Option values are added to the text too, so "-multiwindow" given as a proxy address still
    // sets the switch.
    joined += argument + ' ';
    if (argument == kLimitRate) {
      // A missing value leaves i at the end, which also ends the loop.
      if (++i == arguments.size()) {
        limitRateError = std::string(kLimitRate) + " needs a rate in KiB/s";
      } else {
        joined += arguments[i] + ' ';
        line.headlessOptions.limitRateKiBps = ReadLimitRate(arguments[i], limitRateError);
      }
    } else if (argument == kProxy) {
      if (++i == arguments.size() || arguments[i].empty()) {
        proxyError = std::string(kProxy) + " needs the proxy's address (http://host:port)";
      } else {
        joined += arguments[i] + ' ';
        line.proxy = arguments[i];
      }
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "--headless") {
      line.headless = true;
    } else if (argument == "--repair") {
      line.headlessOptions.repair = true;
    } else if (argument == "--yes") {
      yes = true;
    } else if (argument == "--no") {
      no = true;
    } else if (argument == "--verbose") {
      line.headlessOptions.verbose = true;
    } else if (argument == kHandOverArgument) {
      line.handedOver = true;
    } else if (argument.find("-multiwindow") == std::string::npos) {
      unknown.push_back(argument);
    }
  }
  // The switch counts wherever its twelve characters stand, also inside a longer argument.
  line.multiWindow = joined.find("-multiwindow") != std::string::npos;
  // --version wins over every error found.
  if (line.version) return line;
  if (!limitRateError.empty() || !proxyError.empty()) {
    // When both options failed, only the rate's error is reported.
    error = limitRateError.empty() ? proxyError : limitRateError;
    return std::nullopt;
  }
  // The window ignores unknown arguments.
  if (line.headless && !unknown.empty()) {
    error = "unknown option: " + unknown.front();
    return std::nullopt;
  }
  if (yes && no) {
    error = "--yes and --no exclude each other";
    return std::nullopt;
  }
  if (!line.headless &&
      (yes || no || line.headlessOptions.repair || line.headlessOptions.limitRateKiBps || line.headlessOptions.verbose)) {
    error = "--repair, --yes, --no, --limit-rate and --verbose belong to --headless";
    return std::nullopt;
  }
  // Neither flag means questions are asked.
  line.headlessOptions.answers = yes ? HeadlessAnswers::Yes : no ? HeadlessAnswers::No : HeadlessAnswers::Ask;
  return line;
}

std::vector<std::string> ProxyArguments(const std::optional<std::string>& proxy) {
  if (!proxy) return {};
  return {kProxy, *proxy};
}

std::vector<std::string> HeadlessArguments(const HeadlessOptions& options) {
  std::vector<std::string> arguments{"--headless"};
  if (options.repair) arguments.emplace_back("--repair");
  if (options.answers == HeadlessAnswers::Yes) arguments.emplace_back("--yes");
  if (options.answers == HeadlessAnswers::No) arguments.emplace_back("--no");
  // A rate of 0 is written out too, so the relaunched launcher also runs without a limit.
  if (options.limitRateKiBps) {
    arguments.emplace_back(kLimitRate);
    arguments.push_back(std::to_string(*options.limitRateKiBps));
  }
  if (options.verbose) arguments.emplace_back("--verbose");
  return arguments;
}

}  // namespace vexmor
