#pragma once

#include <string_view>

namespace vexmor {

// Whether text has the form of a digest that Sha256FileHex and Sha256Stream give: 64 lower-case
// hexadecimal digits. A digest of any other form never equals one taken of a file.
bool IsSha256Hex(std::string_view text);

}  // namespace vexmor
