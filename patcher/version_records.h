#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system/env.h"

namespace vexmor {

// The numbers kept between runs in "Launcher.ini" next to the launcher, read and written through
// env.
struct VersionRecords {
  std::int32_t installedVersion = 0;  // 0 also marks an interrupted or failed update
  std::int32_t lastAnnouncement = 0;
  // The highest game version of a release document this launcher has accepted ("HighestVersion"):
  // a release below it is an old one replayed, never installed. Never lowered.
  std::int32_t highestVersion = 0;
  // The keys the records were kept under ("RecordKeys": KeySetRecord); empty for a record written
  // before launchers kept it.
  std::string recordKeys;

  // The lowest game version a release document may name: nothing below what was accepted or
  // installed before (a launcher from before the record has only its installed version).
  std::int32_t LowestAcceptable() const { return std::max(highestVersion, installedVersion); }
};

// How the built-in public keys are named in the record: the first 16 hexadecimal digits of the
// SHA-256 of each, separated by a comma.
std::string KeySetRecord(std::string_view publicKey1, std::string_view publicKey2);

// The records as they bind a launcher with the given keys (KeySetRecord). Records kept under keys of
// which this launcher has none count as none: a launcher published with wholly new keys starts a new
// record, which is how players leave a release signed by mistake with a number no later release can
// pass (or by a key since leaked). A rotation that keeps one of the keys keeps the record.
VersionRecords RecordsForKeys(VersionRecords records, std::string_view keys);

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
// Records `version` as the highest accepted release version, under the keys (KeySetRecord) that
// accepted it (durably, as every record).
bool WriteHighestVersion(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version,
                         std::string_view keys);
bool WriteLastAnnouncement(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version);

}  // namespace vexmor
