#include "platform/window/restore_request.h"

#include <windows.h>

#include "platform/system/single_instance.h"
#include "platform/system/windows/wide_text.h"
#include "platform/window/windows/window_messages.h"

namespace vexmor::platform {
namespace {

// Posts the request to the first window of this process with the launcher's class; another
// launcher started beside this one has windows of the same class.
BOOL CALLBACK PostToOwnWindow(HWND window, LPARAM posted) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  wchar_t className[64] = {};
  GetClassNameW(window, className, static_cast<int>(std::size(className)));
  if (Utf8ToWide(kInstanceName) != className) return TRUE;
  *reinterpret_cast<bool*>(posted) = PostMessageW(window, kRestoreRequestMessage, 0, 0) != 0;
  return FALSE;
}

}  // namespace

bool PostRestoreRequest() {
  bool posted = false;
  EnumWindows(PostToOwnWindow, reinterpret_cast<LPARAM>(&posted));
  return posted;
}

}  // namespace vexmor::platform
