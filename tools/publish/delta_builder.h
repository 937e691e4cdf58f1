#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/patchinfo/delta_list.h"
#include "tools/publish/documents.h"
#include "tools/publish/memory_budget.h"
#include "tools/publish/previous_release.h"
#include "tools/publish/release_history.h"
#include "tools/publish/tree_scan.h"
#include "tools/publish/worker_pool.h"

namespace vexmor::publish {

// The release being built, beside the one it replaces.
struct DeltaSources {
  const std::vector<SourceFile>& files;   // the game files, in the order of listed
  const std::vector<ListedFile>& listed;  // their records, their compressed copies written
  const std::vector<bool>& unchanged;     // per file: the same content as in the previous release
  const PreviousRelease& previous;        // what the tree being replaced signs
  std::filesystem::path previousDocuments;  // new_launcher of the tree being replaced
  const std::vector<KeptRelease>& history;  // earlier releases, newest first, their signatures verified
  std::filesystem::path documents;          // new_launcher of the tree being built
  std::int64_t maxSize = 0;                 // no patch for a file larger than this, before or after
  MemoryBudget& memory;                     // what the patches being made at once may take
};

struct DeltaResult {
  std::vector<DeltaEntry> deltas;  // by listed path, kept patches first
  int made = 0;
  int kept = 0;
};

// Writes the patches of the new release below documents/deltas. Every file gets a patch from each of
// its earlier versions that differ from it: the one in the tree being replaced (when that is
// trusted) and those in the history, one per old size and CRC (one patch file per path and old CRC),
// unless a patch kept from the previous tree starts from that version. Each old
// version is a compressed copy whose digest its signed list gives, expanded; its patch is kept when
// smaller than the file's compressed copy, and each patch made is applied to its old version and
// must give the file, whose SHA-256 its record carries. A file that did not change keeps the
// previous tree's patches whose signed record says they give its content (the SHA-256 they were
// found to give when they were made), when their size and digest still hold: their old versions
// may be in no tree any more. Patches are made on the pool, one old version of one file per worker,
// each taking its share of the memory budget (PatchMemoryBytes) while it runs. Every earlier
// version that gets no patch is named on stdout with the reason. Returns the failure, empty on
// success.
std::string BuildDeltas(const DeltaSources& sources, WorkerPool& pool, DeltaResult& result);

}  // namespace vexmor::publish
