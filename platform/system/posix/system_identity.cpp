/*
 * Reports the running kernel's name from uname, or "unknown" when that call fails, and the
 * processor architecture fixed at build time by the compiler's predefined macros.
 */
#include "platform/system/system_identity.h"

#include <sys/utsname.h>

namespace vexmor::platform {

std::string SystemName() {
  utsname names{};
  return uname(&names) == 0 ? names.sysname : "unknown";
}

std::string ArchitectureName() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "i686";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace vexmor::platform
