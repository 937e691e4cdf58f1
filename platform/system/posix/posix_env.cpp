/*
 * Supplies the one process-wide POSIX Env and passes program starts on to the shell helpers.
 */
#include "platform/system/posix/posix_env.h"

#include "platform/system/shell.h"

namespace vexmor::platform {

Env& Env::Default() {
  static PosixEnv env;
  return env;
}

// The folder is ignored: the result is an unconfined PosixEnv, like the default one.
std::unique_ptr<Env> Env::ConfinedTo(const std::filesystem::path&) { return std::make_unique<PosixEnv>(); }

bool PosixEnv::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return platform::StartProgram(program, arguments);
}

}  // namespace vexmor::platform
