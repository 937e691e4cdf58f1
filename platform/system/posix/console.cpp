#include "platform/system/console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vexmor::platform {
namespace {

std::atomic<void (*)()> gOnInterrupt{nullptr};

void HandleInterrupt(int) {
  if (auto callback = gOnInterrupt.load()) callback();
}

}  // namespace

const int kInterruptedStatus = 128 + SIGINT;

bool IsTerminal(StandardStream stream) {
  return isatty(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO) == 1;
}

void OnInterrupt(void (*onInterrupt)()) {
  gOnInterrupt = onInterrupt;
  struct sigaction action {};
  action.sa_handler = HandleInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting on the terminal gives up and takes its default answer.
  sigaction(SIGINT, &action, nullptr);
}

void EndProcessNow(int status) { _exit(status); }

}  // namespace vexmor::platform
