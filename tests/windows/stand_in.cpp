// A stand-in for the game and for a published launcher in the Windows tests: appends its
// arguments, as one line, to "started.txt" beside itself; given "--wait" it then waits for two
// minutes, long enough to be found and ended.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring log(self, length);
  log = log.substr(0, log.find_last_of(L'\\') + 1) + L"started.txt";
  std::string line;
  bool wait = false;
  for (int i = 1; i < argc; ++i) {
    line += (i > 1 ? " " : "") + std::string(argv[i]);
    wait = wait || std::string(argv[i]) == "--wait";
  }
  // A stream of its own, closed before the wait, so the test can read the file meanwhile.
  std::ofstream(std::filesystem::path(log), std::ios::app | std::ios::binary) << line << '\n';
  if (wait) Sleep(120000);
  return 0;
}
