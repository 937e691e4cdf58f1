/*
 * Declares the Env of POSIX systems, split over several files: file operations in
 * file_operations.cpp, free space and volumes in free_space.cpp, processes in processes.cpp and
 * program starts in posix_env.cpp.
 */
#pragma once

#include "platform/system/env.h"

namespace vexmor::platform {

// The Env of Linux and other POSIX systems.
class PosixEnv final : public Env {
 public:
  CheckedFile OpenForChecking(const std::filesystem::path& path) override;
  // Like OpenForChecking, but a symbolic link at the path is not followed and counts as
  // NotRegular.
  CheckedFile OpenOwnFile(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenOwnFileForAppending(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenHeld(const std::filesystem::path& path) override;
  bool RenameHeld(File& held, const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<File> CreateForWriting(const std::filesystem::path& path) override;
  // Named as the target plus kTemporarySuffix, and a leftover by that name is removed first; fails
  // when the target is a read-only or non-regular file.
  TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) override;
  // Gives the temporary the target's permission bits without the set-ID and sticky bits, or the
  // umask's default, then closes it and renames it over the target.
  bool Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
               const std::filesystem::path& target) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool CreateFolder(const std::filesystem::path& folder) override;
  bool FlushFolder(const std::filesystem::path& folder) override;
  bool FlushFileSystem(const std::filesystem::path& folder) override;
  std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> VolumeOf(const std::filesystem::path& folder) override;  // in free_space.cpp
  LockAttempt TryLock(const std::filesystem::path& path) override;  // in file_lock.cpp

  std::vector<ProcessEntry> ListProcesses() override;
  std::unique_ptr<Process> OpenProcess(const ProcessEntry& entry, ProcessAccess access) override;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;
};

}  // namespace vexmor::platform
