#pragma once

#include <optional>
#include <string>

#include "patcher/engine_config.h"

namespace vexmor {

// Sets the proxy the transfers go through where the environment names none: the command line's
// when it gives one, else "Proxy" in section "Network" of "Launcher.ini" (read through
// config.env), else what the system's own settings give each address (Windows).
void ApplyProxy(EngineConfig& config, const std::optional<std::string>& commandLineProxy);

}  // namespace vexmor
