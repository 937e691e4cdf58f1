#pragma once

#include <string>

namespace vexmor::platform {

// The system the program runs on, as servers are told it: "Linux", "Windows".
std::string SystemName();

// The processor architecture the program was built for, in the running system's own words: on
// Linux "x86_64", "i686", "aarch64"; on Windows "x86", "x64", "arm64". A 32-bit program says so
// also on a 64-bit system: it is the program that servers serve.
std::string ArchitectureName();

}  // namespace vexmor::platform
