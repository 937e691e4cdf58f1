#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// One record of the delta list: a patch that turns one earlier version of a listed file into the
// version the checksum list describes.
struct DeltaEntry {
  std::string path;         // a listed path of the checksum list
  std::int64_t fromSize = 0;
  std::string fromCrc;      // CRC-32 of the earlier version, 8 upper-case hexadecimal digits
  std::int64_t patchSize = 0;
  std::string patchSha256;  // of the patch file, 64 lower-case hexadecimal digits
  // of the file the patch gives, 64 lower-case hexadecimal digits: what a rebuilt file must be before
  // it replaces anything (the frame's checksum is the patch author's, and a CRC-32 can be forged)
  std::string toSha256;

  friend bool operator==(const DeltaEntry&, const DeltaEntry&) = default;
};

// Reads the delta list: one record per line, each line ending in LF, six fields separated by one
// TAB: path, from size, from CRC, patch size, patch SHA-256, to SHA-256. Other tools write this list too, so it
// is read exactly as written: a field with anything else than its digits (a sign, a blank, a
// carriage return, lower-case CRC or upper-case digest digits), a size outside 0..2^53 (a
// patch of 0 bytes is no patch), a path the checksum list could not carry (ListedPathProblem) or
// two records naming one patch file makes the whole list unusable. Returns what is wrong with the
// first bad line, with its number; empty when the list is sound, and only then fills entries.
std::string ReadDeltaList(std::string_view text, std::vector<DeltaEntry>& entries);

// The list as ReadDeltaList reads it, the records in the given order.
std::string DeltaListText(const std::vector<DeltaEntry>& entries);

// Where the patch of a record lies, relative to the folder of the documents:
// "deltas/" + path + "." + from CRC + ".zst".
std::string DeltaPatchPath(const DeltaEntry& entry);

// The first record whose path the checksum list does not list (the list applies to the release
// it was published with); null when every path is listed.
const DeltaEntry* FindUnlistedDelta(const std::vector<DeltaEntry>& deltas, const std::vector<PatchEntry>& listed);

}  // namespace vexmor
