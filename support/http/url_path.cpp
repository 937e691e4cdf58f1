/*
 * Percent-encodes a path byte by byte: StaysAsItIs keeps printable ASCII except nine listed
 * characters, and every other byte becomes '%' plus two upper-case hexadecimal digits.
 */
#include "support/http/url_path.h"

namespace vexmor {
namespace {

bool StaysAsItIs(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return false;
  switch (byte) {
    case '"':
    case '#':
    case '%':
    case '<':
    case '>':
    case '?':
    case '`':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string EncodeUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  url.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (StaysAsItIs(byte)) {
      url.push_back(c);
    } else {
      url.push_back('%');
      // The high nibble comes first, then the low one: the byte 0xC3 becomes "%C3".
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0x0F]);
    }
  }
  return url;
}

}  // namespace vexmor
