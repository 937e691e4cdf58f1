#include "patcher/scratch_files.h"

#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "patcher/download_limits.h"
#include "support/patchinfo/delta_list.h"
#include "support/paths/paths.h"

namespace vexmor {
namespace {

constexpr std::string_view kGz = ".gz";
constexpr std::string_view kPatch = ".zst";
// What the launcher writes beside a file `x`: longer names first, so that each name is taken by
// the whole of its suffix.
constexpr std::string_view kScratchSuffixes[] = {".gz.kept", ".zst.kept", platform::kTemporarySuffix, kGz, kPatch};

// The download of `entry` that this attempt continues, as a suffix; empty when none.
std::string_view ContinuedSuffix(const PatchEntry& entry) {
  if (!entry.needsUpdate) return {};
  const std::int64_t size = entry.delta ? entry.delta->patchSize : entry.compressedSize;
  if (size < kExpandWhileDownloadingBytes) return {};
  return entry.delta ? kPatch : kGz;
}

}  // namespace

std::filesystem::path DownloadFileOf(const std::filesystem::path& target, bool patch) {
  std::filesystem::path file = target;
  file += patch ? kPatch : kGz;
  return file;
}

std::vector<std::int64_t> ClearLeftovers(platform::Env& env, const std::filesystem::path& folder,
                                         const std::vector<PatchEntry>& entries) {
  std::vector<std::int64_t> kept(entries.size(), 0);
  // Each folder is listed once: far fewer calls than looking for every name of every entry.
  std::map<std::filesystem::path, std::map<std::string, std::size_t, std::less<>>> listed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::filesystem::path target = LocalPathOf(folder, entries[i].path);
    listed[target.parent_path()].emplace(target.filename().string(), i);
  }
  for (const auto& [directory, names] : listed) {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    for (auto it = std::filesystem::directory_iterator(directory, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
      found.push_back(it->path());
    }
    for (const auto& path : found) {
      const std::string name = path.filename().string();
      if (names.contains(name)) continue;  // a listed file is never scratch
      for (const std::string_view suffix : kScratchSuffixes) {
        if (!name.ends_with(suffix)) continue;
        const auto owner = names.find(std::string_view(name).substr(0, name.size() - suffix.size()));
        if (owner == names.end()) break;
        const PatchEntry& entry = entries[owner->second];
        if (suffix == ContinuedSuffix(entry)) {
          // Opened as itself: a link or a folder at the name is nothing to continue.
          const platform::CheckedFile file = env.OpenOwnFile(path);
          const std::int64_t limit = entry.delta ? entry.delta->patchSize : entry.compressedSize;
          if (file.kind == platform::FileKind::Regular && file.size <= limit) {
            kept[owner->second] = file.size;
            break;
          }
        }
        // What cannot be removed stays as litter; the download that needs the name replaces it
        // or fails its file as one that cannot be written.
        env.Remove(path);
        break;
      }
    }
  }
  return kept;
}

}  // namespace vexmor
