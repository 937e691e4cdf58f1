#pragma once

#include <string>
#include <string_view>

namespace vexmor {

// A '/'-separated path (a listed path, or a path of the served tree) as it is written in a URL:
// each byte that a URL's path cannot carry as itself is percent-encoded ("%XX", upper-case
// hexadecimal), and every other byte stays as it is, so that servers and caches see the same
// addresses as from launchers that sent paths unescaped. Encoded are the bytes that would end the
// path ('?', '#') or start an escape ('%'), blanks and control characters, which HTTP does not
// allow in a request line, the characters '"', '<', '>', '`', '{', '}', and every byte of a
// character beyond ASCII. The '/' between names stays.
std::string EncodeUrlPath(std::string_view path);

}  // namespace vexmor
