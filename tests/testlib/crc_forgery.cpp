#include "tests/testlib/crc_forgery.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "support/digest/crc32.h"

namespace vexmor::test {
namespace {

std::uint32_t CrcWithWord(std::string& bytes, std::size_t at, std::uint32_t word) {
  std::memcpy(bytes.data() + at, &word, sizeof word);
  return Crc32(0, bytes.data(), bytes.size());
}

}  // namespace

std::string WithCrc32(std::string bytes, std::size_t at, std::uint32_t crc) {
  if (at + 4 > bytes.size()) throw std::invalid_argument("the four bytes must lie inside");
  // The CRC is affine in the 32 bits at `at`: CRC(w) = CRC(0) ^ sum of the columns of w's set bits.
  // Solve that for w by Gaussian elimination over GF(2).
  const std::uint32_t base = CrcWithWord(bytes, at, 0);
  std::array<std::uint32_t, 32> column{};
  for (int bit = 0; bit < 32; ++bit) column[bit] = CrcWithWord(bytes, at, std::uint32_t{1} << bit) ^ base;
  // Rows: one equation per CRC bit; each holds the 32 coefficients and the wanted bit.
  std::array<std::uint64_t, 32> rows{};
  const std::uint32_t wanted = crc ^ base;
  for (int r = 0; r < 32; ++r) {
    std::uint64_t row = 0;
    for (int bit = 0; bit < 32; ++bit) row |= std::uint64_t{(column[bit] >> r) & 1u} << bit;
    rows[r] = row | (std::uint64_t{(wanted >> r) & 1u} << 32);
  }
  for (int bit = 0, r = 0; bit < 32; ++bit, ++r) {
    int pivot = r;
    while (pivot < 32 && !((rows[pivot] >> bit) & 1)) ++pivot;
    if (pivot == 32) throw std::logic_error("the CRC-32 cannot be set through these bytes");
    std::swap(rows[r], rows[pivot]);
    for (int other = 0; other < 32; ++other) {
      if (other != r && ((rows[other] >> bit) & 1)) rows[other] ^= rows[r];
    }
  }
  std::uint32_t word = 0;
  for (int bit = 0; bit < 32; ++bit) word |= static_cast<std::uint32_t>((rows[bit] >> 32) & 1) << bit;
  if (CrcWithWord(bytes, at, word) != crc) throw std::logic_error("the CRC-32 fix-up did not hold");
  return bytes;
}

}  // namespace vexmor::test
