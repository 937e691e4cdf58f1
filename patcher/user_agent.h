#pragma once

#include <string>

namespace vexmor {

// What the launcher tells servers it is, on every request: its version, the running system and the
// architecture it was built for, "Vexmor-Launcher/153 (Linux; x86_64)". Operators tell launchers
// and their versions apart by it in their logs.
std::string LauncherUserAgent();

}  // namespace vexmor
