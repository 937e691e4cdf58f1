// The process operations of the POSIX Env, over /proc.
#include <signal.h>

#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/system/posix/posix_env.h"

namespace vexmor::platform {
namespace {

// Linux asks for no access rights up front: the process is addressed by its id.
class PosixProcess final : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}

  std::optional<std::filesystem::path> ImagePath() override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
    if (error) return std::nullopt;
    return path;
  }

  bool Terminate() override { return ::kill(pid_, SIGKILL) == 0; }

 private:
  pid_t pid_;
};

}  // namespace

std::vector<ProcessEntry> PosixEnv::ListProcesses() {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string id = it->path().filename().string();
    std::uint32_t pid = 0;
    const auto [rest, parsed] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (parsed != std::errc() || rest != id.data() + id.size()) continue;
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (!std::getline(comm, name)) continue;  // ended between the listing and the read
    processes.push_back({pid, std::move(name)});
  }
  return processes;
}

std::unique_ptr<Process> PosixEnv::OpenProcess(const ProcessEntry& entry, ProcessAccess) {
  return std::make_unique<PosixProcess>(static_cast<pid_t>(entry.id));
}

}  // namespace vexmor::platform
