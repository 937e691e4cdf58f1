#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/headless_mode.h"

namespace vexmor {

struct CommandLine {
  bool multiWindow = false;  // "-multiwindow": open a window even while another launcher runs
  bool version = false;      // "--version": print the launcher's version and do nothing else
  bool handedOver = false;   // kHandOverArgument: started by a self-update, which hands over the folder
  bool headless = false;
  std::optional<std::string> proxy;  // "--proxy URL": the proxy to go through where the environment names none
  HeadlessOptions headlessOptions;
  std::vector<std::string> arguments;  // as given, for the log
};

// Reads the arguments (without the program name). The window ignores arguments it does not know,
// as launchers started by other tools get them; the headless mode refuses them, and contradictory
// options, with an error text.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments, std::string& error);

// The arguments that name this proxy to a launcher, as ParseCommandLine reads them (none for none).
std::vector<std::string> ProxyArguments(const std::optional<std::string>& proxy);

// The arguments that ask for a headless run with these options, as ParseCommandLine reads them.
std::vector<std::string> HeadlessArguments(const HeadlessOptions& options);

}  // namespace vexmor
