/*
 * True only for exactly 64 characters, each 0-9 or lower-case a-f; upper case fails.
 */
#include "support/digest/sha256_hex.h"

namespace vexmor {

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace vexmor
