#include "support/process/game_processes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vexmor {
namespace {

constexpr std::array<std::string_view, 2> kGameImageNames = {"Veld.bin", "VexmorGame.exe"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool IsGameImageName(std::string_view name) {
  return std::any_of(kGameImageNames.begin(), kGameImageNames.end(),
                     [&](std::string_view n) { return EqualsIgnoringCase(name, n); });
}

// With the system's own trailing separator, as the image paths it reports have it.
std::string GameFolderOf(const std::filesystem::path& launcherFolder) {
  return (launcherFolder / "Vexmor" / "").string();
}

// Calls onMatch with every process of this installation's game, opened with `access`, until it
// returns true.
template <typename OnMatch>
void ForEachGameProcess(platform::Env& env, const std::filesystem::path& launcherFolder,
                        platform::ProcessAccess access, OnMatch onMatch) {
  const std::string gameFolder = GameFolderOf(launcherFolder);
  for (const auto& entry : env.ListProcesses()) {
    if (!IsGameImageName(entry.name)) continue;  // other processes are never opened
    const auto process = env.OpenProcess(entry, access);
    if (!process) continue;
    const auto image = process->ImagePath();
    if (!image || !IsGameProcess(entry.name, image->string(), gameFolder)) continue;
    if (onMatch(*process)) return;
  }
}

}  // namespace

bool IsGameProcess(std::string_view name, std::string_view imagePath, std::string_view gameFolder) {
  if (!IsGameImageName(name)) return false;
  // The folder is the image path up to the last occurrence of the reported name (letter case
  // exact); without it, the whole path stands for the folder and never matches.
  const auto cut = imagePath.rfind(name);
  const std::string_view folder = cut == std::string_view::npos ? imagePath : imagePath.substr(0, cut);
  return EqualsIgnoringCase(folder, gameFolder);
}

bool IsGameRunning(platform::Env& env, const std::filesystem::path& launcherFolder) {
  bool found = false;
  ForEachGameProcess(env, launcherFolder, platform::ProcessAccess::Query, [&](platform::Process&) {
    return found = true;
  });
  return found;
}

void CloseGameProcesses(platform::Env& env, const std::filesystem::path& launcherFolder) {
  ForEachGameProcess(env, launcherFolder, platform::ProcessAccess::QueryAndTerminate, [](platform::Process& process) {
    process.Terminate();  // a process that cannot be ended holds its files: the update reports them
    return false;
  });
}

}  // namespace vexmor
