#include "platform/system/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace vexmor::platform {
namespace {

// The desktop's opener by its absolute path: a PATH that leads somewhere else (a folder writable
// by others, the current one) must not choose what is run with an address from a document.
constexpr const char* kOpener = "/usr/bin/xdg-open";

// Starts argv[0], a path, in a new session when `ownSession` is set. The child's id, or -1 when
// it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, bool ownSession) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  if (ownSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // glibc reports a failed exec of the child as the result of posix_spawn.
  const int error = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// Starts argv[0] in a new session and reaps it from a detached thread once it ends, so no zombie
// stays behind while the launcher runs on.
bool SpawnDetached(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, true);
  if (pid < 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

void AddExecutePermission(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  std::error_code error;
  const auto perms = fs::status(program, error).permissions();
  if (error || (perms & fs::perms::owner_exec) != fs::perms::none) return;
  // A failure shows up as a refused start right after.
  fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
}

std::vector<std::string> ProgramArgv(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

bool OpenLink(const std::string& url) {
  if (url.empty()) return false;
  return SpawnDetached({kOpener, url});
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  AddExecutePermission(program);
  return SpawnDetached(ProgramArgv(program, arguments));
}

bool StartUserProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  return StartProgram(program, arguments);
}

std::optional<int> RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  AddExecutePermission(program);
  const pid_t pid = Spawn(ProgramArgv(program, arguments), false);
  if (pid < 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // Only a child reaped elsewhere hides its status; count that as a failure, not a success.
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vexmor::platform
