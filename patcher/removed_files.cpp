/*
 * Removes files a release no longer publishes, but only where each is still the exact version a
 * release installed. FetchRemovedList fetches the list named for the release, checks its SHA-256
 * against the one the release names and parses it into `removed`. RemoveDropped then walks those
 * entries against the current checksum list.
 */
#include "patcher/patcher.h"
#include "patcher/preserved_files.h"
#include "platform/system/system_error.h"
#include "support/digest/crc32.h"
#include "support/digest/crc32_file.h"
#include "support/digest/sha256_stream.h"
#include "support/paths/paths.h"
#include "support/release/served_paths.h"

namespace vexmor {

bool Patcher::FetchRemovedList(const std::string& documentsBase, const ReleaseInfo& release,
                               std::vector<RemovedFile>& removed) {
  const std::string path = RemovedListPath(release);
  // A release that names no removed list has nothing to remove: success, with `removed` left as it
  // was.
  if (path.empty()) return true;
  std::string list;
  std::string why;
  if (http_.FetchToMemory(documentsBase + "/" + path, list, &cancelRequested, &why) != TransferResult::TransferOk) {
    attemptWhy_ = path + ": " + why;
    return false;
  }
  if (Sha256Hex(list) != release.removedSha256) {
    attemptWhy_ = path + " does not have the SHA-256 the release names";
    return false;
  }
  if (std::string problem = ReadRemovedList(list, removed); !problem.empty()) {
    attemptWhy_ = path + " " + problem;
    return false;
  }
  return true;
}

void Patcher::RemoveDropped(const std::vector<RemovedFile>& removed, const std::vector<PatchEntry>& entries) {
  platform::Env& env = *config_.env;
  for (const RemovedFile& file : removed) {
    // What the release lists, in any letter case, is its file now: never removed.
    if (IsListedAnyCase(file.path, entries) || IsPreserved(file.path)) continue;
    const auto path = LocalPathOf(config_.launcherFolder, file.path);
    platform::CheckedFile local = env.OpenForChecking(path);
    if (local.kind == platform::FileKind::Missing) continue;
    std::optional<std::uint32_t> crc;
    // The CRC is read only for a regular file of the listed size; anything else leaves crc empty
    // and so is kept.
    if (local.kind == platform::FileKind::Regular && local.size == file.size) {
      crc = Crc32OfFile(*local.file, local.size, [](std::int64_t) {});
    }
    // The checking handle is dropped before Remove, so the file is not still held open by this
    // code when it is removed.
    local.file.reset();
    // Only the very version a release shipped goes: a file the player changed, or made, stays.
    if (!crc || Crc32Hex(*crc) != file.crc) {
      log_.Add("file " + file.path + " is no longer published but is not the version a release installed: kept");
    } else if (env.Remove(path)) {
      log_.Add("file " + file.path + " is no longer published: removed");
    } else {
      log_.Add("file " + file.path + " is no longer published but cannot be removed: " + platform::LastErrorText());
    }
  }
}

}  // namespace vexmor
