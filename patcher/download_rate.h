#pragma once

#include <cstdint>
#include <optional>

#include "patcher/engine_config.h"

namespace vexmor {

// Sets the rate that the game files and the launcher download at together, in KiB/s (1024 bytes a
// second): the command line's when it gives one, else "MaxDownloadKiBps" in section "Network" of
// "Launcher.ini" (read through config.env). 0, a missing file, section or key, or a value that is
// no number above 0: unlimited. A limit below kMinDownloadKiBps is raised to it.
void ApplyDownloadLimit(EngineConfig& config, std::optional<std::int64_t> commandLineKiBps);

}  // namespace vexmor
