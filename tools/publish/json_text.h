#pragma once

#include <string>
#include <string_view>

namespace vexmor::publish {

// A text as a JSON string, quotes included. Bytes of text that is not UTF-8 are each taken as the
// character of the same number, so that the output is valid JSON whatever a server sent.
std::string JsonString(std::string_view text);

}  // namespace vexmor::publish
