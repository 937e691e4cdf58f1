#include "app/window_mode.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/built_in_engine_config.h"
#include "app/error_window.h"
#include "app/folder_lock.h"
#include "app/game_start.h"
#include "app/launcher_shell.h"
#include "patcher/download_rate.h"
#include "patcher/network_proxy.h"
#include "platform/system/console.h"
#include "platform/system/single_instance.h"
#include "platform/window/restore_request.h"
#include "platform/window/video_system.h"

#if defined(__SANITIZE_THREAD__)
// Pango matches fonts with fontconfig on a GLib worker thread and waits for it with GLib's own
// futex-based locks, which the thread checker does not see; it reports the hand-over as a race.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpangoft2-1.0.so\n"
         "race:libfontconfig.so\n";
}
#endif
#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL uses, keeps a buffer for the whole process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace vexmor {
namespace {

constexpr const char* kOtherInstanceText = "Please close any previous instances of this program and try again";

// A failure before the window runs: in a window of its own, or on standard error without a display.
void ReportStartFailure(const platform::VideoSystem* video, const std::string& text) {
  if (video && ShowErrorWindow(*video, text)) return;
  std::cerr << kErrorWindowTitle << ": " << text << '\n';
}

// Ends the process once the window is closed, also while an update still works: the run is
// neither told nor awaited, and an interrupted update is redone at the next start. Nothing is torn
// down, so no object can vanish under the worker.
[[noreturn]] void EndProcess() {
  std::fflush(nullptr);
  platform::EndProcessNow(0);
}

}  // namespace

void ReportStartRefusal(const std::string& text) {
  std::string error;
  const std::unique_ptr<platform::VideoSystem> video = platform::VideoSystem::Start(platform::VideoDriver::System, error);
  ReportStartFailure(video.get(), text);
}

int RunWindowMode(const CommandLine& line) {
  std::string error;
  std::unique_ptr<platform::VideoSystem> video;
  std::unique_ptr<LauncherShell> shell;
  try {
    platform::SingleInstance instance(platform::kInstanceName);
    if (instance.Status() == platform::InstanceStatus::OtherNotAnswering) {
      video = platform::VideoSystem::Start(platform::VideoDriver::System, error);
      ReportStartFailure(video.get(), kOtherInstanceText);
      return 0;
    }
    // The other launcher has been asked to show its window; this one opens a window only on request.
    if (instance.Status() == platform::InstanceStatus::OtherRaised && !line.multiWindow) return 0;

    EngineConfig config = BuiltInEngineConfig();
    // One launcher at a time in the folder: a window started beside a running launcher (with
    // "-multiwindow", or beside a headless run) is refused like a second instance. One handed the
    // folder by a self-update waits for the old launcher to let go of it.
    std::optional<FolderLock> folderLock =
        FolderLock::Take(*config.env, config.launcherFolder, line.handedOver ? Arrival::HandedOver : Arrival::Start,
                         line.handedOver ? kFolderWait : std::chrono::seconds(0));
    if (!folderLock) {
      video = platform::VideoSystem::Start(platform::VideoDriver::System, error);
      ReportStartFailure(video.get(), kOtherInstanceText);
      return 0;
    }
    if (!folderLock->Failure().empty()) {
      std::cerr << kErrorWindowTitle << ": the folder cannot be locked (" << folderLock->Failure()
                << "); running all the same\n";
    }

    video = platform::VideoSystem::Start(platform::VideoDriver::System, error);
    if (!video) {
      std::cerr << kErrorWindowTitle << ": Failed to create window! (" << error << ")\n";
      return 0;
    }
    config.commandLine = line.arguments;
    ApplyDownloadLimit(config, std::nullopt);
    ApplyProxy(config, line.proxy);
    // The new launcher of a self-update is started detached and handed the folder; this one ends.
    config.relaunchArguments.push_back(kHandOverArgument);
    for (auto& argument : ProxyArguments(line.proxy)) config.relaunchArguments.push_back(std::move(argument));
    config.startNewLauncher = [&folderLock, &env = *config.env](const std::filesystem::path& program,
                                                               const std::vector<std::string>& arguments) {
      if (!env.StartProgram(program, arguments)) return std::optional<int>();
      static const std::atomic<bool> kEndNotSeen{false};  // a detached program's end is not watched
      folderLock->HandOver(kEndNotSeen, kFolderWait);
      return std::optional<int>(0);
    };
    shell = std::make_unique<LauncherShell>(*video, std::move(config), SystemEffects());
    instance.ServeRestoreRequests([] { platform::PostRestoreRequest(); });
    try {
      shell->RunMessageLoop();
    } catch (...) {
      // A failure inside the loop (no thread for the update) ends the program like a close.
    }
    EndProcess();
  } catch (const std::exception& failure) {
    shell.reset();
    ReportStartFailure(video.get(), failure.what());
  } catch (...) {
    shell.reset();
    ReportStartFailure(video.get(), "Unexpected error");
  }
  return 0;
}

}  // namespace vexmor
