/*
 * Names the operating system and the processor architecture this build targets, chosen by compiler
 * macros; other targets get "unknown".
 */
#include "platform/system/system_identity.h"

namespace vexmor::platform {

std::string SystemName() { return "Windows"; }

std::string ArchitectureName() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#else
  return "unknown";
#endif
}

}  // namespace vexmor::platform
