#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/publish/previous_release.h"

namespace vexmor::publish {

// The last releases published into a tree, kept beside it so that later builds can make patches
// from their files: "<tree>.history/<game version>/" holds one release's signed release document
// and checksum list with their signatures and its compressed files, laid out as in the tree and hard
// links to the very files the tree served, so that a file's compressed copy costs disk once for as
// long as it does not change. Never served.
std::filesystem::path HistoryFolder(const std::filesystem::path& tree);

// One release of the history.
struct KeptRelease {
  std::filesystem::path documents;  // its folder in the history, laid out as "new_launcher"
  PreviousRelease release;
};

// The newest `count` releases of the history, newest first. One whose documents do not verify under
// any of the keys (ReadSignedRelease), or signed as another version than its folder's name, is left
// out with a warning: it was altered, or signed with a key no longer given.
std::vector<KeptRelease> ReadHistory(const std::filesystem::path& history, int count,
                                     const std::vector<std::string>& publicKeys, std::vector<std::string>& warnings);

// Adds the release just published (the files named, relative to the tree's documents folder) to the
// history under its game version, in place of an earlier build of that version, then removes all
// but the newest `count` releases, and the history folder itself when count is 0. kept receives the
// versions left, newest first. Returns the problem, empty on success.
std::string RecordInHistory(const std::filesystem::path& history, const std::filesystem::path& documents,
                            const std::vector<std::string>& files, std::int32_t gameVersion, int count,
                            std::vector<std::int32_t>& kept);

}  // namespace vexmor::publish
