#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexmor::test {

// `bytes` with the four bytes at `at` chosen so that their CRC-32 is `crc`: what anyone can do to
// make other bytes pass a check by size and CRC.
std::string WithCrc32(std::string bytes, std::size_t at, std::uint32_t crc);

}  // namespace vexmor::test
