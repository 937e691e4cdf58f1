#include "platform/system/windows/windows_env.h"

#include "platform/system/shell.h"

namespace vexmor::platform {

// Supplies the process-wide Windows Env and confined ones, and forwards retries and program starts
// to shared helpers.
Env& Env::Default() {
  static WindowsEnv env;
  return env;
}

WindowsEnv::WindowsEnv(std::filesystem::path root) : root_(std::move(root)) {
  if (!root_.empty()) Root();
}

std::unique_ptr<Env> Env::ConfinedTo(const std::filesystem::path& root) { return std::make_unique<WindowsEnv>(root); }

void WindowsEnv::CancelRetriesWhen(const std::atomic<bool>* cancel) { cancel_ = cancel; }

bool WindowsEnv::Retrying(const std::function<AttemptResult()>& attempt) {
  // The cancel flag is loaded on each call, so one set later through CancelRetriesWhen applies to
  // operations started after that.
  return RetryTransientFailures(attempt, cancel_.load());
}

bool WindowsEnv::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return platform::StartProgram(program, arguments);
}

}  // namespace vexmor::platform
