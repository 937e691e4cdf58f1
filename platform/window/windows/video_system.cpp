#include "platform/window/video_system.h"

#include <windows.h>

namespace vexmor::platform {

// The desktop is always there on Windows: both drivers show windows on it (the tests run on Wine's
// desktop), and there is nothing to start or stop.
std::unique_ptr<VideoSystem> VideoSystem::Start(VideoDriver /*driver*/, std::string& /*error*/) {
  return std::unique_ptr<VideoSystem>(new VideoSystem());
}

VideoSystem::~VideoSystem() = default;

std::optional<DisplayMode> VideoSystem::PrimaryDisplay() const {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return std::nullopt;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  // 0 and 1 stand for the hardware's default rate, which the system does not name.
  int rate = 0;
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1) {
    rate = static_cast<int>(mode.dmDisplayFrequency);
  }
  return DisplayMode{width, height, rate};
}

}  // namespace vexmor::platform
