/*
 * Keeps the low eight bits of each mt19937 draw, so equal seeds give equal bytes.
 */
#include "tests/testlib/random_bytes.h"

#include <random>

namespace vexmor::test {

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

}  // namespace vexmor::test
