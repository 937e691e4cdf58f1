#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"

namespace vexmor::publish {

// A release published before, as far as its signatures vouch for it: nothing of it is reused
// (compressed files, patches, old versions to make patches from) unless its documents verify under
// the key the new release is signed with.
struct PreviousRelease {
  bool trusted = false;  // its release document and checksum list verify and belong together
  std::int32_t gameVersion = 0;
  std::map<std::string, PatchEntry> files;  // listed path: its signed record (size, CRC, SHA-256 of its ".gz")
  std::vector<DeltaEntry> deltas;           // its signed delta list; empty when none can be used
};

// Reads the signed release document and checksum list of a documents folder (laid out as
// "new_launcher" is) into release; false, and release untrusted, when either does not verify
// under the key, they do not belong together or the list holds no record.
bool ReadSignedRelease(const std::filesystem::path& documents, const std::string& publicKeyPem,
                       PreviousRelease& release);

// Reads the documents folder ("new_launcher") of the tree being replaced, its delta list included;
// a folder that does not exist is a first release. What cannot be trusted is said in warnings, one
// line each.
PreviousRelease ReadPreviousRelease(const std::filesystem::path& documents, const std::string& publicKeyPem,
                                    std::vector<std::string>& warnings);

}  // namespace vexmor::publish
