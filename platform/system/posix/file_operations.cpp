// The file operations of the POSIX Env.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/posix/posix_env.h"
#include "platform/system/posix/posix_file.h"

namespace vexmor::platform {
namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// A file counts as read-only when it has no write permission bit. The bits are checked rather
// than trusting an open, which succeeds for root regardless of them.
bool IsReadOnly(const struct stat& status) { return (status.st_mode & kAnyWrite) == 0; }

// What the check learns of a path that gives it no file to read.
CheckedFile Unreadable(FileKind kind) {
  CheckedFile checked;
  checked.kind = kind;
  return checked;
}

// Files the launcher creates are its own until they are put in place: nobody else may open one in
// between, whatever the umask.
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The permissions a new file gets from its creator's umask, read without changing it (umask()
// would, for every thread at once). 022 when the system does not say.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
    return static_cast<mode_t>(0644);
  }();
  return mode;
}

// Opens a new file at path, never one that exists and never through a link.
int CreateExclusive(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
}

// Opens a path to check it; with followLinks false, a symbolic link there is NotRegular.
CheckedFile OpenChecked(const std::filesystem::path& path, bool followLinks) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  struct stat status {};
  if (fd < 0) {
    // Whatever cannot even be looked at counts as absent, as it does for the opener.
    if ((followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
      return Unreadable(FileKind::Missing);
    }
    return Unreadable(S_ISREG(status.st_mode) ? FileKind::CannotOpen : FileKind::NotRegular);
  }
  auto file = std::make_unique<PosixFile>(fd);
  if (::fstat(fd, &status) != 0) return Unreadable(FileKind::Unknown);
  if (!S_ISREG(status.st_mode)) return Unreadable(FileKind::NotRegular);
  return {.kind = FileKind::Regular,
          .size = status.st_size,
          .replaceable = !IsReadOnly(status),
          .file = std::move(file)};
}

}  // namespace

CheckedFile PosixEnv::OpenForChecking(const std::filesystem::path& path) { return OpenChecked(path, true); }

CheckedFile PosixEnv::OpenOwnFile(const std::filesystem::path& path) { return OpenChecked(path, false); }

std::unique_ptr<File> PosixEnv::OpenOwnFileForAppending(const std::filesystem::path& path) {
  // Non-blocking, as a FIFO at the path must not hang the run; readable by others as the umask
  // allows, as it is there to be read and sent.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<PosixFile>(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  return file;
}

std::unique_ptr<File> PosixEnv::OpenForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<File> PosixEnv::OpenHeld(const std::filesystem::path& path) { return OpenForReading(path); }

bool PosixEnv::RenameHeld(File&, const std::filesystem::path& from, const std::filesystem::path& to) {
  return RenameNoReplace(from, to);
}

std::unique_ptr<File> PosixEnv::CreateForWriting(const std::filesystem::path& path) {
  // What stands at the name is looked at and removed as itself: a link planted there goes, its
  // target is never written. Something planted again in between makes the exclusive open fail.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    const bool replaceable = S_ISLNK(status.st_mode) || (S_ISREG(status.st_mode) && !IsReadOnly(status));
    if (!replaceable || ::unlink(path.c_str()) != 0) return nullptr;
  }
  const int fd = CreateExclusive(path);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

TemporaryFile PosixEnv::CreateTemporaryBeside(const std::filesystem::path& target) {
  // A link at the target is replaced, not followed: only what stands there itself counts.
  struct stat existing {};
  const bool exists = ::lstat(target.c_str(), &existing) == 0;
  if (exists && !S_ISLNK(existing.st_mode) && !(S_ISREG(existing.st_mode) && !IsReadOnly(existing))) return {};
  if (!exists && errno != ENOENT) return {};

  // One name per target, so that what a killed launcher left there is found and goes: removed as
  // itself (a link planted there goes, its target is never written), then made anew, exclusively.
  std::filesystem::path temporary = target;
  temporary += kTemporarySuffix;
  int fd = CreateExclusive(temporary);
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = CreateExclusive(temporary);
  if (fd < 0) return {};
  return {std::make_unique<PosixFile>(fd), std::move(temporary)};
}

bool PosixEnv::Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
                       const std::filesystem::path& target) {
  auto* file = dynamic_cast<PosixFile*>(temporary.get());
  if (!file) return false;
  // The permissions of the file replaced, its own and not those of a link's target, without the
  // set-user-ID, set-group-ID and sticky bits: a file planted with them must not pass them on to
  // a signed file. A new file gets what the umask gives. Set through the descriptor written.
  struct stat existing {};
  const mode_t mode =
      ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 0777 : NewFileMode();
  return ::fchmod(file->Descriptor(), mode) == 0 && file->Close() &&
         std::rename(temporaryPath.c_str(), target.c_str()) == 0;
}

bool PosixEnv::RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool PosixEnv::Remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

// Follows a link at the path, as the other operations of this Env do.
bool PosixEnv::CreateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return true;
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace vexmor::platform
