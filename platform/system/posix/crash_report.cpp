#include "platform/system/crash_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/crash_line.h"

namespace vexmor::platform {
namespace {

struct CrashSignal {
  int number;
  std::string_view name;
};

constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"},
};

// What the handler uses, made once and never destroyed, so that a crash while the program's
// statics are destroyed is reported as well.
struct Prepared {
  std::string logPath;
  // The handler's own stack: a stack overflow leaves none to run it on. Far above the system's
  // minimum, also for a handler built with the sanitizers' checks.
  alignas(16) char handlerStack[64 * 1024];
};

const Prepared* prepared = nullptr;

// Only async-signal-safe calls from here on: the crash may have happened anywhere, inside malloc
// or holding a lock of the C library.
void AppendToLog(std::string_view line) {
  // Non-blocking, so that a FIFO put at the log's name cannot hold the dying process.
  const int fd = open(prepared->logPath.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // One write with O_APPEND: the line lands whole after whatever the log already holds.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  }
  close(fd);
}

void OnCrash(int number) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  CrashLine line;
  line.Time(UtcTimeOf(now.tv_sec)).Text(" crash: signal ").Decimal(static_cast<std::uint64_t>(number)).Text(" (");
  for (const CrashSignal& crash : kCrashSignals) {
    if (crash.number == number) line.Text(crash.name);
  }
  line.Text(")\n");
  AppendToLog(line.View());

  // The signal's own action again, and the signal again: it stays blocked until this handler
  // returns, then ends the process as if nothing had been reported (the same exit status, the
  // same core dump).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  raise(number);
}

}  // namespace

// The dump folder is for Windows: here core dumps are the system's, set up as the player chose.
void ReportCrashes(const std::filesystem::path& logPath, const std::filesystem::path& /*dumpFolder*/) {
  static std::once_flag once;
  std::call_once(once, [&] {
    auto* ready = new Prepared{.logPath = logPath.native(), .handlerStack = {}};
    prepared = ready;

    // The handler's stack serves this thread only: a stack overflow on another thread still ends
    // the process, unreported.
    stack_t stack{};
    stack.ss_sp = ready->handlerStack;
    stack.ss_size = sizeof ready->handlerStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const CrashSignal& crash : kCrashSignals) sigaction(crash.number, &action, nullptr);
  });
}

}  // namespace vexmor::platform
