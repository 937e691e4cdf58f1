#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>

#include "platform/system/posix/posix_file.h"

namespace vexmor::platform {
namespace {

class PosixFileMap final : public FileMap {
 public:
  PosixFileMap(void* data, std::size_t size) : FileMap(static_cast<char*>(data), size) {}
  // Dirty pages stay in the page cache and reach the file like written ones: a later flush of the
  // file or of its file system covers them.
  ~PosixFileMap() override { ::munmap(Data(), Size()); }
};

std::unique_ptr<FileMap> Map(int fd, std::int64_t size, int protection) {
  if (size <= 0 || static_cast<std::uint64_t>(size) > SIZE_MAX) return nullptr;
  const auto length = static_cast<std::size_t>(size);
  void* data = ::mmap(nullptr, length, protection, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::make_unique<PosixFileMap>(data, length);
}

// Where a bus error in this thread's guarded work returns to; null outside RunOverMaps. Read by the
// signal handler: a thread-local of this program's own, reached without any call.
[[gnu::tls_model("initial-exec")]] thread_local sigjmp_buf* tGuardedWork = nullptr;
// The disposition of SIGBUS before ours, for faults outside guarded work.
struct sigaction gEarlierBusAction {};

// A read or write of a page past the end of a mapped file raises SIGBUS. Inside guarded work it
// returns to RunOverMaps; anywhere else it is handled as it would have been without this handler.
// Only async-signal-safe calls here.
void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = tGuardedWork) {
    tGuardedWork = nullptr;
    siglongjmp(*guard, 1);
  }
  if ((gEarlierBusAction.sa_flags & SA_SIGINFO) != 0 && gEarlierBusAction.sa_sigaction != nullptr) {
    return gEarlierBusAction.sa_sigaction(signal, info, context);
  }
  if (gEarlierBusAction.sa_handler != SIG_DFL && gEarlierBusAction.sa_handler != SIG_IGN) {
    return gEarlierBusAction.sa_handler(signal);
  }
  // The default action: returning repeats the faulting access, which then ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void InstallBusErrorHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gEarlierBusAction);
  });
}

}  // namespace

bool RunOverMaps(void (*work)(void* context), void* context) {
  InstallBusErrorHandler();
  sigjmp_buf guard;
  sigjmp_buf* const outer = tGuardedWork;
  // The signal mask is saved too: the jump out of the handler unblocks SIGBUS again.
  if (sigsetjmp(guard, 1) != 0) {
    tGuardedWork = outer;
    return false;
  }
  tGuardedWork = &guard;
  work(context);
  tGuardedWork = outer;
  return true;
}

std::unique_ptr<FileMap> PosixFile::MapForReading(std::int64_t size) {
  const auto length = Size();
  if (!length || *length < size) return nullptr;
  return Map(fd_, size, PROT_READ);
}

std::unique_ptr<FileMap> PosixFile::AllocateAndMap(std::int64_t size) {
  if (size <= 0) return nullptr;
  // Blocks taken now: a page of a sparse file stored through the map on a full disk would end the
  // program with SIGBUS instead of failing.
  int error = 0;
  do {
    error = ::posix_fallocate(fd_, 0, size);
  } while (error == EINTR);
  if (error != 0) return nullptr;
  return Map(fd_, size, PROT_READ | PROT_WRITE);
}

}  // namespace vexmor::platform
