/*
 * Starts child processes for the Windows tests and waits on them. A private Start helper builds
 * the command line, launches the program with CreateProcessW and hands back only the process
 * handle, which the caller must close. RunningProgram owns that handle for the life of a test and
 * ends the process in its destructor; RunAndWait sends output and errors into an appended file and
 * waits up to two minutes for the exit code. RunsUnderWine and MakeFolderLink both look up Wine's
 * wine_get_unix_file_name export in kernel32; MakeFolderLink uses it to fall back to the Unix ln.
 */
#include "tests/windows/windows_test_support.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/system/windows/command_line.h"

namespace vexmor::test {
namespace {

using namespace std::chrono_literals;

// With an output handle, the child gets it as both stdout and stderr, stdin is set to
// INVALID_HANDLE_VALUE, and handle inheritance is turned on. With null, the child inherits no
// handles.
HANDLE Start(const std::filesystem::path& program, const std::vector<std::string>& arguments, HANDLE output) {
  std::wstring line = platform::CommandLineOf(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into its command-line buffer, so it is given the writable data() of a
  // local wstring.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr,
                      &startup, &started)) {
    throw std::runtime_error("cannot start " + program.string());
  }
  // The thread handle is not needed and is closed at once. Ownership of the process handle passes
  // to the caller.
  CloseHandle(started.hThread);
  return started.hProcess;
}

}  // namespace

void CopyStandIn(const std::filesystem::path& image) {
  std::filesystem::create_directories(image.parent_path());
  std::filesystem::copy_file(VEXMOR_STAND_IN_EXE, image, std::filesystem::copy_options::overwrite_existing);
}

RunningProgram::RunningProgram(const std::filesystem::path& image, const std::vector<std::string>& arguments)
    : process_(Start(image, arguments, nullptr)) {}

RunningProgram::~RunningProgram() {
  // Waiting after TerminateProcess makes sure the process has fully ended before its handle is
  // closed and the test goes on.
  TerminateProcess(process_, 1);
  WaitForSingleObject(process_, INFINITE);
  CloseHandle(process_);
}

// Waits at most 5000 ms; false means the process was still alive then.
bool RunningProgram::Ends() { return WaitForSingleObject(process_, 5000) == WAIT_OBJECT_0; }

// A zero timeout only polls the process state and never blocks.
bool RunningProgram::Running() { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> RunAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                const std::filesystem::path& output) {
  // The handle is created inheritable so the child can receive it. FILE_APPEND_DATA with
  // OPEN_ALWAYS creates the file if it is missing and makes every run append to it.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE log = CreateFileW(output.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return std::nullopt;
  const HANDLE process = Start(program, arguments, log);
  // The child holds its own inherited copy, so the parent's copy is closed right after start.
  CloseHandle(log);
  DWORD code = 0;
  // Gives nullopt if two minutes pass or if the exit code cannot be read.
  const bool ended = WaitForSingleObject(process, 120000) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
  CloseHandle(process);
  if (!ended) return std::nullopt;
  return code;
}

bool RunsUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  const auto isLink = [&] {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  // Success alone is not trusted: the link only counts once the path shows up as a reparse point.
  if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      isLink()) {
    return true;
  }
  // Wine runs a Unix program started by a Windows one, though without a handle to wait on.
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return false;
  const auto unixPath = [&](const std::filesystem::path& path) {
    char* name = unixName(std::filesystem::absolute(path).c_str());
    std::string text = name ? name : "";
    // The returned buffer is copied and then freed from the process heap. A null result gives an
    // empty path.
    HeapFree(GetProcessHeap(), 0, name);
    return text;
  };
  std::vector<std::string> arguments{"-s", unixPath(target), unixPath(link)};
  // Start yields a handle, but it is closed unused; the link's appearance is polled for instead.
  CloseHandle(Start("/bin/ln", arguments, nullptr));
  // Polls up to 500 times at 10 ms, so for about 5 seconds in all.
  for (int i = 0; i < 500 && !isLink(); ++i) std::this_thread::sleep_for(10ms);
  return isLink();
}

}  // namespace vexmor::test
