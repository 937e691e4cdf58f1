#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/built_in_engine_config.h"
#include "app/command_line.h"
#include "app/headless_mode.h"
#include "app/window_mode.h"
#include "patcher/patcher.h"
#include "platform/system/crash_report.h"
#include "platform/system/elevated_start.h"
#include "platform/system/module_path.h"
#include "support/patchinfo/scratch_names.h"
#include "support/paths/paths.h"
#include "support/release/launcher_version_mark.h"

namespace {

// The version where the publisher finds it without running the program. Kept although nothing
// reads it here.
[[gnu::used]] constexpr std::array<char, 40> kVersionMark = vexmor::LauncherVersionMark(vexmor::kLauncherVersion);

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto line = vexmor::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!line) {
    std::cerr << "vexmor-launcher: " << error
              << "\nusage: vexmor-launcher [-multiwindow] [--headless [--repair] [--yes | --no] [--limit-rate KIBPS] [--verbose]] "
                 "[--proxy URL] [--version]\n";
    return 2;
  }
  if (line->version) {
    std::cout << vexmor::kLauncherVersion << '\n';
    return 0;
  }
  // A crash leaves a line in the log beside "Launcher.ini" (and on Windows a minidump beside the
  // launcher), so that a launcher that vanished can be told from one that was closed.
  const std::filesystem::path folder = vexmor::GetLauncherFolder();
  vexmor::platform::ReportCrashes(folder / vexmor::kLauncherLogName, folder);
  // Run as administrator, the launcher first makes sure that only administrators can change what
  // it runs from, and protects its own files.
  if (const auto refusal = vexmor::platform::SecureElevatedStart(
          folder, {vexmor::platform::GetModulePath(), folder / vexmor::kLauncherIniName, folder / vexmor::kLauncherLogName,
                   folder / vexmor::kLauncherEarlierLogName})) {
    if (line->headless) {
      std::cerr << "vexmor-launcher: " << *refusal << '\n';
    } else {
      vexmor::ReportStartRefusal(*refusal);
    }
    return static_cast<int>(vexmor::PatchStage::LocalIssues);
  }
  if (line->headless) {
    vexmor::EngineConfig config = vexmor::BuiltInEngineConfig();
    config.commandLine = line->arguments;
    return vexmor::RunHeadless(line->headlessOptions, line->proxy, std::move(config),
                               line->handedOver ? vexmor::Arrival::HandedOver : vexmor::Arrival::Start);
  }
  return vexmor::RunWindowMode(*line);
}
