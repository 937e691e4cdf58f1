#include "patcher/version_records.h"

#include <string>

#include "platform/system/profile_file.h"
#include "support/patchinfo/scratch_names.h"

namespace vexmor {
std::filesystem::path LauncherIniPath(const std::filesystem::path& launcherFolder) {
  return launcherFolder / kLauncherIniName;
}

VersionRecords ReadVersionRecords(platform::Env& env, const std::filesystem::path& launcherFolder) {
  const auto ini = LauncherIniPath(launcherFolder);
  return {platform::ReadProfileInt(env, ini, "Patch", "Version", 0),
          platform::ReadProfileInt(env, ini, "Patch", "Announce", 0),
          platform::ReadProfileInt(env, ini, "Patch", "HighestVersion", 0)};
}

bool WriteInstalledVersion(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version) {
  return platform::WriteProfileValue(env, LauncherIniPath(launcherFolder), "Patch", "Version", std::to_string(version));
}

bool RecordCompleteInstallation(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version) {
  // A system that refuses the flush (Windows, for a launcher that is not elevated) is not asked
  // again per file: the record is written as it was before flushes existed, and a power loss in
  // the next seconds can leave a file short that the record calls current, until a repair.
  env.FlushFileSystem(launcherFolder);
  return WriteInstalledVersion(env, launcherFolder, version);
}

bool WriteHighestVersion(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version) {
  return platform::WriteProfileValue(env, LauncherIniPath(launcherFolder), "Patch", "HighestVersion",
                                     std::to_string(version));
}

bool WriteLastAnnouncement(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version) {
  return platform::WriteProfileValue(env, LauncherIniPath(launcherFolder), "Patch", "Announce",
                                     std::to_string(version));
}

}  // namespace vexmor
