#pragma once

#include <string>

#include "app/command_line.h"

namespace vexmor {

// The launcher's window: one instance at a time unless "-multiwindow" is given, with the update
// running beside it. Failures before the window runs are reported; the status is always 0. Each
// system's build brings its own window (window_mode*.cpp, chosen by CMake).
int RunWindowMode(const CommandLine& line);

// Tells the player why the launcher does not start, as a failure before the window runs is told.
void ReportStartRefusal(const std::string& text);

}  // namespace vexmor
