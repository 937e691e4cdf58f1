#pragma once

#include <string_view>

namespace vexmor {

// The names the launcher gives files of its own. A published game file must never have one: the
// launcher would overwrite it, remove it, or take it for its own. The publisher refuses a game
// folder with such a file, so the lists here are the one place to change when the launcher's names
// change.

// Beside a listed file `x`: its download (x.gz), its patch (x.zst), an earlier partial download of
// either set aside while it is continued (x.gz.kept, x.zst.kept), and the new file being written
// before it replaces x (x.vexmor-new).
inline constexpr std::string_view kScratchSuffixes[] = {".gz", ".zst", ".gz.kept", ".zst.kept", ".vexmor-new"};

// In the launcher's own folder, the root of the game tree: its settings, its log and the one
// before it, the new launcher while it
// downloads (and an earlier partial download of it, set aside while it is continued) and the
// previous one after a swap. Each also has the scratch names of a file beside it.
inline constexpr std::string_view kLauncherIniName = "Launcher.ini";
inline constexpr std::string_view kLauncherLogName = "Launcher.log";
inline constexpr std::string_view kLauncherEarlierLogName = "Launcher.log.1";
inline constexpr std::string_view kLauncherDownloadName = "latest_launcher.is_downloaded";
inline constexpr std::string_view kLauncherBackupName = "old_launcher.bak";
inline constexpr std::string_view kLauncherFolderNames[] = {
    kLauncherIniName, kLauncherLogName, kLauncherEarlierLogName, kLauncherDownloadName,
    "latest_launcher.is_downloaded.kept", kLauncherBackupName};

}  // namespace vexmor
