#include "platform/system/console.h"

#include <windows.h>

#include <atomic>

namespace vexmor::platform {
namespace {

std::atomic<void (*)()> gOnInterrupt{nullptr};

BOOL WINAPI HandleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing: the system's own way
  if (auto callback = gOnInterrupt.load()) callback();
  return TRUE;
}

}  // namespace

// What cmd and PowerShell report for a program that Ctrl-C ended.
const int kInterruptedStatus = static_cast<int>(STATUS_CONTROL_C_EXIT);

bool IsTerminal(StandardStream stream) {
  const HANDLE handle = GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(handle, &mode)) return false;
  // Output redrawn in place uses the terminal's escape sequences, which a console of Windows 10
  // and later understands once asked; an older one counts as no terminal, and gets plain lines.
  return stream == StandardStream::Input ||
         SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void OnInterrupt(void (*onInterrupt)()) {
  gOnInterrupt = onInterrupt;
  // A program of the window subsystem has no console of its own: Ctrl-C reaches it only once it
  // is attached to the console it was started from (by Vexmor.com, or by the launcher it replaced).
  if (GetConsoleWindow() == nullptr) AttachConsole(ATTACH_PARENT_PROCESS);
  SetConsoleCtrlHandler(HandleControl, TRUE);
}

void EndProcessNow(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // only should the system refuse to end the process at once
}

}  // namespace vexmor::platform
