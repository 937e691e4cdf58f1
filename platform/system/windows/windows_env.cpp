#include "platform/system/windows/windows_env.h"

#include "platform/system/shell.h"
#include "platform/system/windows/reparse_points.h"

namespace vexmor::platform {

Env& Env::Default() {
  static WindowsEnv env;
  return env;
}

std::unique_ptr<Env> Env::ConfinedTo(const std::filesystem::path& root) { return std::make_unique<WindowsEnv>(root); }

bool WindowsEnv::MayWrite(const std::filesystem::path& path) const {
  return root_.empty() || HasNoReparsePointBelow(root_, path);
}

bool WindowsEnv::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return platform::StartProgram(program, arguments);
}

}  // namespace vexmor::platform
