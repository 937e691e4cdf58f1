/*
 * Starts the game and names the system actions the launcher uses for programs, links and game
 * processes.
 */
#include "app/game_start.h"

#include <system_error>

#include "platform/system/env.h"
#include "platform/system/shell.h"
#include "support/paths/text.h"
#include "support/process/game_processes.h"

namespace vexmor {

ShellEffects SystemEffects() {
  return {platform::StartUserProgram, platform::OpenLink,
          [](const std::filesystem::path& folder) { CloseGameProcesses(platform::Env::Default(), folder); }};
}

std::filesystem::path GamePath(const std::filesystem::path& launcherFolder) {
  return launcherFolder / kGameFolderName / kGameExeName;
}

std::optional<std::wstring> StartGame(const ShellEffects& effects, const std::filesystem::path& launcherFolder,
                                      bool lite) {
  const std::filesystem::path game = GamePath(launcherFolder);
  std::vector<std::string> arguments;
  if (lite) arguments.emplace_back(kLiteArgument);
  // An accepted start needs no further check and yields no message.
  if (effects.startProgram(game, arguments)) return std::nullopt;
  // The error code keeps the file check from throwing; a failed check counts as missing.
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(game, error);
  return L"The game could not be started:\n" + AnsiToWide(game.string()) +
         (present ? L" cannot be run." : L" is missing.");
}

}  // namespace vexmor
