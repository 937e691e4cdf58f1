#pragma once

#include <string>

namespace vexmor::platform {

// The system's own text of why the last failed operation of this thread failed (Linux: errno;
// Windows: the last-error code), with its number, for the launcher's log. Read it right after the
// operation that failed: later calls of the system may change it.
std::string LastErrorText();

}  // namespace vexmor::platform
