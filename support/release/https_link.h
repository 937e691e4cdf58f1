#pragma once

#include <string_view>

namespace vexmor {

// Whether a link from a signed document may be opened: an "https://" address (the scheme in any
// letter case) of the ASCII characters an address holds unescaped; other characters must be
// percent-encoded. Anything else (another scheme, a program path, blanks, quotes, control
// characters, or letters that a program's conversion to its code page could turn into a quote) is
// never handed to the system.
bool IsHttpsLink(std::string_view link);

}  // namespace vexmor
