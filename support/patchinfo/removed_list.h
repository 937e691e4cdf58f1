#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// A file that earlier releases installed and the release does not: removed from a player's folder
// only while it is still that version (its size and CRC then), so that a player's own file, or one
// the player changed, stays.
struct RemovedFile {
  std::string path;  // as the checksum list of that earlier release listed it
  std::int64_t size = 0;
  std::string crc;   // 8 upper-case hexadecimal digits

  friend auto operator<=>(const RemovedFile&, const RemovedFile&) = default;
};

// Reads the list of removed files: one record per line, each ending in LF, three fields separated
// by one TAB: path, size, CRC, written as the delta list writes them. Read exactly: a line that
// breaks a rule (ListedPathProblem for the path) makes the whole list unusable. Returns what is
// wrong with the first bad line, with its number; empty when the list is sound, and only then
// fills files.
std::string ReadRemovedList(std::string_view text, std::vector<RemovedFile>& files);

// The list as ReadRemovedList reads it, the records in the given order.
std::string RemovedListText(const std::vector<RemovedFile>& files);

// Whether a path names the same file as one of the listed ones on every system the release is
// published for (letter case aside, as Windows compares names): such a file is never removed.
bool IsListedAnyCase(std::string_view path, const std::vector<PatchEntry>& listed);

}  // namespace vexmor
