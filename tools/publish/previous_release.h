#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/patchinfo/delta_list.h"

namespace vexmor::publish {

// The release in the tree a build replaces, as far as its signatures vouch for it: nothing of that
// tree is reused (compressed files, patches, old versions to make patches from) unless its
// documents verify under the key the new release is signed with.
struct PreviousRelease {
  bool trusted = false;  // its release document and checksum list verify and belong together
  std::int32_t gameVersion = 0;
  std::map<std::string, std::string> gzipSha256;  // listed path: SHA-256 of its ".gz", as signed
  std::vector<DeltaEntry> deltas;                 // its signed delta list; empty when none can be used
};

// Reads the documents folder ("new_launcher") of the tree being replaced; a folder that does not
// exist is a first release. What cannot be trusted is said in warnings, one line each.
PreviousRelease ReadPreviousRelease(const std::filesystem::path& documents, const std::string& publicKeyPem,
                                    std::vector<std::string>& warnings);

}  // namespace vexmor::publish
