#include "patcher/space_check.h"

#include <map>
#include <optional>

#include "patcher/disk_need.h"
#include "support/paths/paths.h"

namespace vexmor {
namespace {

// The files of one file system.
struct VolumeFiles {
  std::filesystem::path folder;  // a folder on it that exists, to measure
  std::vector<PatchEntry> entries;
  std::vector<std::int64_t> continued;
};

}  // namespace

SpaceShortage FindSpaceShortage(platform::Env& env, const std::filesystem::path& launcherFolder,
                                const std::vector<PatchEntry>& entries, const std::vector<std::int64_t>& continued) {
  // Files of one folder lie on one file system: each folder is asked once.
  std::map<std::filesystem::path, std::pair<std::optional<std::uint64_t>, std::filesystem::path>> folders;
  auto volumeOf = [&](const std::filesystem::path& folder) {
    auto [known, added] = folders.try_emplace(folder);
    if (!added) return known->second;
    // A folder yet to be made lies where the nearest one that exists does; the walk ends at the
    // launcher folder, below which every listed file lies.
    std::filesystem::path existing = folder;
    std::optional<std::uint64_t> volume = env.VolumeOf(existing);
    while (!volume && existing != launcherFolder && existing.has_relative_path()) {
      existing = existing.parent_path();
      volume = env.VolumeOf(existing);
    }
    known->second = {volume, volume ? existing : launcherFolder};
    return known->second;
  };

  std::map<std::optional<std::uint64_t>, VolumeFiles> volumes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].needsUpdate) continue;
    const auto [volume, measured] = volumeOf(LocalPathOf(launcherFolder, entries[i].path).parent_path());
    VolumeFiles& files = volumes[volume];
    if (files.folder.empty()) files.folder = measured;
    files.entries.push_back(entries[i]);
    files.continued.push_back(i < continued.size() ? continued[i] : 0);
  }

  SpaceShortage shortage;
  for (const auto& [volume, files] : volumes) {
    const auto free = env.FreeSpace(files.folder);
    const std::int64_t need = DiskSpaceNeeded(files.entries, files.continued);
    if (!free || need <= *free) continue;
    shortage.missingBytes += need - *free;
    shortage.lines.push_back("not enough free space on the file system of " + files.folder.string() + ": " +
                             std::to_string(need) + " bytes needed, " + std::to_string(*free) + " free");
  }
  return shortage;
}

}  // namespace vexmor
