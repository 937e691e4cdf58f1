#pragma once

#include <filesystem>
#include <optional>

namespace vexmor::platform {

// A running process opened through an Env, held open until it is destroyed.
class Process {
 public:
  Process() = default;
  virtual ~Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Full path of the process's executable image; nullopt when the process has ended or cannot be
  // queried.
  virtual std::optional<std::filesystem::path> ImagePath() = 0;

  // Ends the process at once, without waiting for it to go away. Only for a process opened with
  // ProcessAccess::QueryAndTerminate; false when the system refused.
  virtual bool Terminate() = 0;
};

}  // namespace vexmor::platform
