#pragma once

#include <string>
#include <string_view>

namespace vexmor::publish {

// Why a relative, '/'-separated path cannot be published: besides what the launcher refuses in a
// listed path (vexmor::ListedPathProblem), the checksum list separates fields with TAB and records
// with LF. Addresses carry any name: the launcher percent-encodes what a URL cannot carry
// (EncodeUrlPath). Empty when the path can be published.
std::string ListedPathProblem(std::string_view path);

}  // namespace vexmor::publish
