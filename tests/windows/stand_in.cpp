// A stand-in for the game and for a published launcher in the Windows tests: appends its
// arguments as it reads them (UTF-8, one line, separated by blanks) to "started.txt" beside itself;
// given "--wait" it then waits for two minutes, long enough to be found and ended; given
// "--exit N" it ends with status N; given "--hold FILE MS" it holds FILE open for MS milliseconds
// from before it writes that line, sharing it for reading only (no rename, no removal), as a
// scanner does.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string line;
  bool wait = false;
  int status = 0;
  HANDLE held = INVALID_HANDLE_VALUE;
  DWORD holdFor = 0;
  for (int i = 1; i < count; ++i) {
    const std::string argument = Utf8(arguments[i]);
    line += (i > 1 ? " " : "") + argument;
    wait = wait || argument == "--wait";
    if (argument == "--exit" && i + 1 < count) status = std::atoi(Utf8(arguments[i + 1]).c_str());
    if (argument == "--hold" && i + 2 < count) {
      held = CreateFileW(arguments[i + 1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      holdFor = static_cast<DWORD>(std::atoi(Utf8(arguments[i + 2]).c_str()));
    }
  }
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A stream of its own, closed before the wait, so the test can read the file meanwhile; written
  // once a file to hold is held, so that the test knows when to begin.
  std::ofstream(std::filesystem::path(std::wstring(self, length)).parent_path() / "started.txt",
                std::ios::app | std::ios::binary)
      << line << '\n';
  if (held != INVALID_HANDLE_VALUE) {
    Sleep(holdFor);
    CloseHandle(held);
  }
  if (wait) Sleep(120000);
  return status;
}
