#include <iostream>

#include "app/window_mode.h"

namespace vexmor {

// This system's window is not built yet: the launcher runs in headless mode only.
int RunWindowMode(const CommandLine&) {
  std::cerr << "Vexmor Launcher: the window is not available in this build; run it with --headless\n";
  return 0;
}

}  // namespace vexmor
