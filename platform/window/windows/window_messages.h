#pragma once

#include <windows.h>

namespace vexmor::platform {

// Posted to a window of this process by PostRestoreRequest: restore and raise yourself.
inline constexpr UINT kRestoreRequestMessage = WM_APP + 1;

}  // namespace vexmor::platform
