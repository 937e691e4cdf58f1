#pragma once

#include <cstdint>
#include <optional>

#include "app/folder_lock.h"
#include "patcher/engine_config.h"

namespace vexmor {

// How questions are answered without a window.
enum class HeadlessAnswers { Ask, Yes, No };

struct HeadlessOptions {
  bool repair = false;
  HeadlessAnswers answers = HeadlessAnswers::Ask;
  std::optional<std::int64_t> limitRateKiBps;  // "--limit-rate": overrides "Launcher.ini" for this run
  bool verbose = false;  // "--verbose": the log's lines on standard error too, as they are written
};

// The status of a headless run that found another launcher in its folder and waited for it in vain.
inline constexpr int kFolderBusyStatus = 3;

// One update run without any window system: status texts and progress on standard output,
// questions answered by the options or on the terminal, Ctrl-C cancels (twice: ends at once).
// Answered unattended, files that cannot be checked end the run after one pass over the addresses.
// A newly installed launcher is run with the same options and waited for; its status is returned
// by ending the process. The download rate is limited as the options or else "Launcher.ini" say.
// The run takes the folder's lock first (FolderLock), waiting for it up to kFolderWait, and hands
// it to a newly installed launcher. Returns 0 when the run finished, kFolderBusyStatus when the
// folder stayed locked, otherwise the number of the final stage.
// The proxy named on the command line goes to the transfers and to a newly installed launcher.
int RunHeadless(const HeadlessOptions& options, const std::optional<std::string>& proxy, EngineConfig config,
                Arrival arrival);

}  // namespace vexmor
