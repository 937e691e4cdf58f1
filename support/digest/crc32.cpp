/*
 * Formats a CRC-32 as eight upper-case hexadecimal digits, most significant first.
 */
#include "support/digest/crc32.h"

namespace vexmor {

std::string Crc32Hex(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

}  // namespace vexmor
