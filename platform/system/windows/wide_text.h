#pragma once

#include <string>
#include <string_view>

namespace vexmor::platform {

// UTF-8 to the UTF-16 of the Windows interfaces, and back; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace vexmor::platform
