#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/system/env.h"

namespace vexmor {

// The two numbers kept between runs in "Launcher.ini" next to the launcher, read and written
// through env.
struct VersionRecords {
  std::int32_t installedVersion = 0;  // 0 also marks an interrupted or failed update
  std::int32_t lastAnnouncement = 0;
};

// The launcher's settings file, "Launcher.ini" in its folder.
std::filesystem::path LauncherIniPath(const std::filesystem::path& launcherFolder);

// Missing file, section or key read as 0.
VersionRecords ReadVersionRecords(platform::Env& env, const std::filesystem::path& launcherFolder);
// Write failures are ignored by the update: a "Version" left at 0 only makes the next run check again.
bool WriteInstalledVersion(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version);

// Records that `version` is completely installed: makes every file installed durable first, in one
// flush of the file system, so that the record never reaches the disk before the files it vouches
// for, then writes it (durably, as every record).
bool RecordCompleteInstallation(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version);
bool WriteLastAnnouncement(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version);

}  // namespace vexmor
