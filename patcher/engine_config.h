#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/env.h"
#include "platform/system/shell.h"
#include "support/http/transfer_settings.h"

namespace vexmor {

// Everything the engine takes from its deployment and its surroundings, as one value, so that
// tests run it against their own servers, keys and folders.
struct EngineConfig {
  std::array<std::string, 3> updateUrls;  // HTTPS base addresses, no trailing slash, in order
  std::string publicKey1;                 // PEM SubjectPublicKeyInfo
  std::string publicKey2;
  TransferSettings transfer;
  // The news of an attempt (both of its documents) may take this long in all; the attempt waits for
  // its news at most this long, so a slow news server cannot keep the run from the next address.
  // News is a few kilobytes: a slow line needs a few seconds.
  std::chrono::milliseconds newsTimeout = std::chrono::seconds(60);
  std::filesystem::path launcherFolder;  // folder of the launcher and of the game
  std::filesystem::path modulePath;      // the running launcher executable
  // Every file and process operation of the engine goes through this; it must outlive the engine.
  // Tests wrap the system's to inject failures.
  platform::Env* env = &platform::Env::Default();
  // Arguments of a newly installed launcher started by the self-update.
  std::vector<std::string> relaunchArguments{"-multiwindow"};
  // Starts the newly installed launcher. Empty when it did not start; else the status this process
  // then ends with. Left empty, the self-update starts it detached through env and ends at once
  // with 0, as the window does; the headless mode waits for it and passes its status on, so a
  // script sees the outcome of the update it asked for.
  std::function<std::optional<int>(const std::filesystem::path&, const std::vector<std::string>&)> startNewLauncher;
  // After files that could not be checked on the last address, the run starts again at the first:
  // a person answers each question anew and may have freed the files meanwhile. A run whose
  // answers never change would repeat forever, so unattended runs end there instead.
  bool repeatAfterFilesNotChecked = true;
  // Opens the announcement page in the browser.
  std::function<bool(const std::string&)> openLink = platform::OpenLink;
  // Told every status text the engine sets, on the engine's thread, for views that must not miss
  // one between two looks at the status (the headless mode's log); may be empty.
  std::function<void(const std::wstring&)> onStatusText;
  // Shown every line the engine writes to its log (run_log.h), as it is written, on the writing
  // thread (the headless mode's --verbose); may be empty.
  std::function<void(const std::string&)> onLogLine;
  // The launcher's command line, as the log names it at the start of each run.
  std::vector<std::string> commandLine;
};

}  // namespace vexmor
