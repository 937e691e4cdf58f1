#pragma once

#include <cstddef>
#include <string>

namespace vexmor::test {

// `size` bytes that no compressor can shrink, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace vexmor::test
