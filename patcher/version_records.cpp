/*
 * Reads and writes the launcher's update records as keys of the "Patch" section of the settings
 * file in the launcher folder, always through env and the platform profile functions.
 * ReadVersionRecords loads all four values at once, and RecordsForKeys then drops them unless the
 * recorded key set shares a fingerprint with the one built by KeySetRecord. Each writer stores one
 * value, with two exceptions. WriteHighestVersion stores the version together with its key
 * fingerprints. RecordCompleteInstallation flushes the file system before it writes the installed
 * version.
 */
#include "patcher/version_records.h"

#include <string>

#include "platform/system/profile_file.h"
#include "support/digest/sha256_stream.h"
#include "support/patchinfo/scratch_names.h"

namespace vexmor {
std::filesystem::path LauncherIniPath(const std::filesystem::path& launcherFolder) {
  return launcherFolder / kLauncherIniName;
}

std::string KeySetRecord(std::string_view publicKey1, std::string_view publicKey2) {
  // Sixteen hex digits are the first 64 bits of each key's SHA-256, enough to tell key sets apart
  // while keeping the record short.
  constexpr std::size_t kDigits = 16;
  return Sha256Hex(publicKey1).substr(0, kDigits) + "," + Sha256Hex(publicKey2).substr(0, kDigits);
}

// Compares each comma-separated fingerprint of the recorded set with each one in `keys`, and a
// single exact match keeps the records whole; for example, recorded "aa,bb" and keys "cc,bb" match
// on "bb".
VersionRecords RecordsForKeys(VersionRecords records, std::string_view keys) {
  // An empty key set comes from a record that predates key tracking, so it is kept rather than
  // discarded.
  if (records.recordKeys.empty()) return records;
  std::string_view recorded = records.recordKeys;
  while (!recorded.empty()) {
    const std::size_t comma = recorded.find(',');
    // With no comma, find returns npos and substr takes the rest, so the last fingerprint is
    // compared too.
    const std::string_view one = recorded.substr(0, comma);
    for (std::string_view rest = keys; !rest.empty();) {
      const std::size_t next = rest.find(',');
      if (rest.substr(0, next) == one) return records;
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    recorded = comma == std::string_view::npos ? std::string_view() : recorded.substr(comma + 1);
  }
  // No fingerprint is shared, so the installed and highest versions and the key set reset to zero
  // and empty, and only the last announcement carries over.
  return {0, records.lastAnnouncement, 0, {}};
}

VersionRecords ReadVersionRecords(platform::Env& env, const std::filesystem::path& launcherFolder) {
  const auto ini = LauncherIniPath(launcherFolder);
  return {platform::ReadProfileInt(env, ini, "Patch", "Version", 0),
          platform::ReadProfileInt(env, ini, "Patch", "Announce", 0),
          platform::ReadProfileInt(env, ini, "Patch", "HighestVersion", 0),
          platform::ReadProfileString(env, ini, "Patch", "RecordKeys", "")};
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

bool WriteHighestVersion(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version,
                         std::string_view keys) {
  const std::string number = std::to_string(version);
  // Both values go to the profile in one call, so the version is written together with the keys
  // that accepted it.
  const platform::ProfileValue values[] = {{"HighestVersion", number}, {"RecordKeys", keys}};
  return platform::WriteProfileValues(env, LauncherIniPath(launcherFolder), "Patch", values);
}

bool WriteLastAnnouncement(platform::Env& env, const std::filesystem::path& launcherFolder, std::int32_t version) {
  return platform::WriteProfileValue(env, LauncherIniPath(launcherFolder), "Patch", "Announce",
                                     std::to_string(version));
}

}  // namespace vexmor
