#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"
#include "support/patchinfo/removed_list.h"
#include "support/release/release_info.h"

namespace vexmor::publish {

// A release published before, as far as its signatures vouch for it: nothing of it is reused
// (compressed files, patches, old versions to make patches from) unless its documents verify under
// the key the new release is signed with.
struct PreviousRelease {
  bool trusted = false;  // its release document and checksum list verify and belong together
  std::int32_t gameVersion = 0;
  ReleaseInfo info;               // its signed release document, read
  std::string releaseSignature;   // where the signature of its release document lies (ServedPaths)
  std::map<std::string, PatchEntry> files;  // listed path: its signed record (size, CRC, SHA-256 of its ".gz")
  std::vector<DeltaEntry> deltas;           // its signed delta list; empty when none can be used
  std::vector<RemovedFile> removed;         // the files it lists as removed; read for the tree being replaced
};

// Whether a documents folder holds a release document at all: a first release has none.
bool HoldsRelease(const std::filesystem::path& documents);

// Reads the signed release document and checksum list of a documents folder (laid out as
// "new_launcher" is, in either layout) into release; false, and release untrusted, when either does
// not verify under any of the keys, they do not belong together or the list holds no record.
bool ReadSignedRelease(const std::filesystem::path& documents, const std::vector<std::string>& publicKeys,
                       PreviousRelease& release);

// Reads the documents folder ("new_launcher") of the tree being replaced, its delta list included;
// a folder without a release document is a first release. What cannot be trusted is said in
// warnings, one line each.
PreviousRelease ReadPreviousRelease(const std::filesystem::path& documents, const std::vector<std::string>& publicKeys,
                                    std::vector<std::string>& warnings);

// Where a file of the release lies below its documents folder: its compressed copy, a patch.
std::filesystem::path CompressedCopyOf(const std::filesystem::path& documents, const PreviousRelease& release,
                                       const PatchEntry& entry);
std::filesystem::path PatchOf(const std::filesystem::path& documents, const PreviousRelease& release,
                              const DeltaEntry& delta);

// Every file the release serves below its documents folder but its release document: signature,
// lists, launcher, compressed copies and patches, relative to that folder.
std::vector<std::string> ServedFiles(const PreviousRelease& release);

}  // namespace vexmor::publish
