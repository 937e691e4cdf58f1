/*
 * Crc32 by libdeflate: continues the running CRC crc over size more bytes.
 */
#include <libdeflate.h>

#include "support/digest/crc32.h"

namespace vexmor {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) { return libdeflate_crc32(crc, data, size); }

}  // namespace vexmor
