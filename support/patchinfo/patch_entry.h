#pragma once

#include <cstdint>
#include <string>

namespace vexmor {

struct DeltaEntry;

// One record of the checksum list, with the results of the check and the download.
struct PatchEntry {
  std::string path;  // relative to the launcher folder, '/'-separated, as listed
  std::int64_t size = 0;
  std::int64_t compressedSize = 0;
  std::string crc;     // 8 hexadecimal digits, upper-cased when read
  std::string sha256;  // at most the first 64 characters of the listed digest
  bool needsUpdate = false;
  std::int64_t replacedSize = 0;  // of the local file a marked entry replaces, as the check found it; 0 for none
  const DeltaEntry* delta = nullptr;  // the patch a marked entry is fetched by instead of its ".gz"; null for none
  bool failed = false;
  std::wstring errorText;
};

}  // namespace vexmor
