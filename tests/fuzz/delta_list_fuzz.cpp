// The delta list over arbitrary bytes. Besides not crashing:
// - a list is read whole or refused whole with a reason, the records given in untouched then;
// - a read list is written out again byte for byte as it came: nothing is tolerated that the
//   format does not allow exactly;
// - every record has a path without TAB or line feed, sizes of 0 to 2^53 (a patch of at least one
//   byte), the from CRC as 8 upper-case hexadecimal digits, the digest as 64 lower-case ones,
//   and no two records name one patch file.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// The largest size a list carries.
constexpr std::int64_t kLargestSize = std::int64_t{1} << 53;

bool IsHex(const std::string& text, std::size_t length, char firstLetter) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= firstLetter && c <= firstLetter + 5))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vexmor::DeltaEntry marker{"marker", 1, "00000000", 1, std::string(64, '0'), std::string(64, '0')};
  std::vector<vexmor::DeltaEntry> entries{marker};
  const std::string problem = vexmor::ReadDeltaList(text, entries);
  if (!problem.empty()) {
    FUZZ_CHECK(entries.size() == 1 && entries[0] == marker);
    return 0;
  }
  FUZZ_CHECK(vexmor::DeltaListText(entries) == text);
  std::set<std::string> patches;
  for (const vexmor::DeltaEntry& entry : entries) {
    FUZZ_CHECK(!entry.path.empty() && entry.path.find_first_of("\t\n\r") == std::string::npos);
    FUZZ_CHECK(entry.fromSize >= 0 && entry.fromSize <= kLargestSize);
    FUZZ_CHECK(entry.patchSize >= 1 && entry.patchSize <= kLargestSize);
    FUZZ_CHECK(IsHex(entry.fromCrc, 8, 'A') && IsHex(entry.patchSha256, 64, 'a') && IsHex(entry.toSha256, 64, 'a'));
    const std::string patch = vexmor::DeltaPatchPath(entry);
    FUZZ_CHECK(patch.starts_with("deltas/") && patch.ends_with(".zst"));
    FUZZ_CHECK(patches.insert(patch).second);
  }
  return 0;
}
