// The file operations of the POSIX Env.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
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

std::string RandomSuffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string suffix = ".tmp-";
  for (std::uint32_t bits = random(), i = 0; i < 8; ++i, bits >>= 4) suffix.push_back(kDigits[bits & 0xF]);
  return suffix;
}

}  // namespace

CheckedFile PosixEnv::OpenForChecking(const std::filesystem::path& path) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (fd < 0) {
    // Whatever cannot even be looked at counts as absent, as it does for the opener.
    if (::stat(path.c_str(), &status) != 0) return Unreadable(FileKind::Missing);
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

std::unique_ptr<File> PosixEnv::OpenForReading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

std::unique_ptr<File> PosixEnv::CreateForWriting(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && (S_ISDIR(status.st_mode) || IsReadOnly(status))) return nullptr;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  auto file = std::make_unique<PosixFile>(fd);
  // A pipe or a device at the name would take the bytes somewhere else, or stall the writer.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  return file;
}

TemporaryFile PosixEnv::CreateTemporaryBeside(const std::filesystem::path& target) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && (!S_ISREG(existing.st_mode) || IsReadOnly(existing))) return {};
  if (!exists && errno != ENOENT) return {};

  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = target;
    candidate += RandomSuffix();
    // 0666 lets the umask decide, as for any newly created file.
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    TemporaryFile temporary{std::make_unique<PosixFile>(fd), std::move(candidate)};
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
      temporary.file.reset();
      ::unlink(temporary.path.c_str());
      return {};
    }
    return temporary;
  }
  return {};
}

bool PosixEnv::Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
                       const std::filesystem::path& target) {
  return temporary && temporary->Close() && std::rename(temporaryPath.c_str(), target.c_str()) == 0;
}

bool PosixEnv::RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool PosixEnv::Remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace vexmor::platform
