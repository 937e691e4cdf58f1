// Vexmor.com, the console face of Vexmor.exe, which is a program of the window subsystem: started
// from cmd or PowerShell, such a program gets no console, the prompt returns at once and its exit
// status is lost. Both shells run "Vexmor" as Vexmor.com (.COM comes before .EXE in PATHEXT), so
// "Vexmor --headless" behaves like any console tool: this starts Vexmor.exe from the same folder
// with the same arguments and this console's standard handles, waits for it, and ends with its
// exit status. Ctrl-C is Vexmor.exe's to handle: it attaches to this console, and this process
// only survives the interrupt so as to report how it ended.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// What CreateProcessW reports for a program whose manifest asks for administrator rights, started
// without them; mingw-w64's headers lack the name.
constexpr DWORD kElevationRequired = 740;

BOOL WINAPI IgnoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// The arguments as given: the command line without the program's name, which is read up to the
// next quote when it starts with one and up to the first blank otherwise.
std::wstring ArgumentsGiven() {
  std::wstring line = GetCommandLineW();
  std::size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    i = i == std::wstring::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return line.substr(i);
}

}  // namespace

int main() {
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring program(self, length);
  program = program.substr(0, program.find_last_of(L'.')) + L".exe";
  std::wstring line = L"\"" + program + L"\"";
  if (const std::wstring arguments = ArgumentsGiven(); !arguments.empty()) line += L" " + arguments;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  SetConsoleCtrlHandler(IgnoreInterrupt, TRUE);
  // The launcher writes UTF-8.
  const UINT codePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    const DWORD error = GetLastError();
    if (codePage != 0) SetConsoleOutputCP(codePage);
    if (error == kElevationRequired) {
      std::fputs("Vexmor: needs administrator rights: run it from a command prompt opened with \"Run as "
                 "administrator\"\n", stderr);
    } else {
      std::fprintf(stderr, "Vexmor: cannot start %ls (error %lu)\n", program.c_str(), error);
    }
    return 1;
  }
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  if (codePage != 0) SetConsoleOutputCP(codePage);
  return static_cast<int>(status);
}
