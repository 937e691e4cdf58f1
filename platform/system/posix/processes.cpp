// The process operations of the POSIX Env, over /proc.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <system_error>

#include "platform/system/posix/posix_env.h"

namespace vexmor::platform {
namespace {

// Called through syscall: glibc 2.36's <sys/pidfd.h> declares them without C linkage for C++, and
// older glibc lacks them.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
bool PidfdSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

// A process held by a pidfd: its number can be reused by another process once it has ended, the
// pidfd cannot, so a signal through it never reaches an unrelated process.
class PosixProcess final : public Process {
 public:
  PosixProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~PosixProcess() override { ::close(pidfd_); }

  std::optional<std::filesystem::path> ImagePath() override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
    // Still alive after the read: the number named this process throughout, not a later one.
    if (error || !IsAlive()) return std::nullopt;
    return path;
  }

  bool Terminate() override { return PidfdSignal(pidfd_, SIGKILL); }

 private:
  bool IsAlive() const { return PidfdSignal(pidfd_, 0); }

  pid_t pid_;
  int pidfd_;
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
  const auto pid = static_cast<pid_t>(entry.id);
  const int pidfd = PidfdOpen(pid);
  // Ended, or a system without pidfds (Linux before 5.3): a process that cannot be held safely is
  // not touched. A pidfd is always close-on-exec.
  if (pidfd < 0) return nullptr;
  return std::make_unique<PosixProcess>(pid, pidfd);
}

}  // namespace vexmor::platform
