#include "platform/system/system_error.h"

#include <windows.h>

#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {

// Formats the calling thread's last Windows error as UTF-8 text followed by its number, as "text
// (error N)".
std::string LastErrorText() {
  // This is read first, because the calls below can change the last error.
  const DWORD error = GetLastError();
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : L"unknown error";
  LocalFree(text);
  // The system ends its texts with a full stop and a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return WideToUtf8(message) + " (error " + std::to_string(error) + ")";
}

}  // namespace vexmor::platform
