#include "platform/system/system_error.h"

#include <cerrno>
#include <cstring>

namespace vexmor::platform {

std::string LastErrorText() {
  const int error = errno;
  char buffer[256] = {};
  // The GNU strerror_r: the text may be a static string rather than the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (errno " + std::to_string(error) + ")";
}

}  // namespace vexmor::platform
