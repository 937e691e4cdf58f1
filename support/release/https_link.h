#pragma once

#include <string_view>

namespace vexmor {

// Whether a link from a signed document may be opened: an "https://" address (the scheme in any
// letter case) of characters an address holds unescaped, or any byte above ASCII. Anything else
// (another scheme, a program path, blanks, quotes or control characters that a shell or a browser's
// command line could take apart) is never handed to the system.
bool IsHttpsLink(std::string_view link);

}  // namespace vexmor
