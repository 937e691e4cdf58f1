#pragma once

namespace vexmor::platform {

enum class StandardStream { Input, Output };

// Whether the stream is a terminal a person reads or types at (a console window on Windows).
bool IsTerminal(StandardStream stream);

// Calls `onInterrupt` at every interrupt the user gives at the terminal (Ctrl-C). It runs in a
// signal handler, or on the console's control thread, so it may only use lock-free atomics and
// EndProcessNow. Interrupted waits for input end early rather than resume.
void OnInterrupt(void (*onInterrupt)());

// The exit status of a program that an interrupt ended at once, as a shell reports it.
extern const int kInterruptedStatus;

// Ends the process at once with `status`: no destructor, no exit handler and no flush of buffered
// output runs, so it is safe while other threads work and inside an interrupt handler.
[[noreturn]] void EndProcessNow(int status);

}  // namespace vexmor::platform
