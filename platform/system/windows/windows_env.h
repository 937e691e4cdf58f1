#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/system/env.h"
#include "platform/system/transient_retry.h"
#include "platform/system/windows/unique_handle.h"

namespace vexmor::platform {

// The Env of Windows. Every create, replace, rename, removal and folder creation works in the
// folder that holds its file, opened as a handle, and by the handle of the file itself. Confined
// to a root, that folder is reached from a handle of the root opened once, one name at a time,
// each opened as itself and refused when it is a junction, a link or another reparse point, and
// held without delete sharing until the operation ends, so that no folder on the way can be
// swapped for a link between the check and the use; what is made is also checked to lie below the
// root by its final path. Operations that another program blocks for a moment are retried.
class WindowsEnv final : public Env {
 public:
  // An empty root: not confined.
  // Confined, the root is opened at once and held (Root).
  explicit WindowsEnv(std::filesystem::path root = {});

  CheckedFile OpenForChecking(const std::filesystem::path& path) override;
  CheckedFile OpenOwnFile(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenOwnFileForAppending(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenHeld(const std::filesystem::path& path) override;
  bool RenameHeld(File& held, const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<File> CreateForWriting(const std::filesystem::path& path) override;
  TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) override;
  bool Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
               const std::filesystem::path& target) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool CreateFolder(const std::filesystem::path& folder) override;
  void CancelRetriesWhen(const std::atomic<bool>* cancel) override;
  bool FlushFolder(const std::filesystem::path& folder) override;  // the two in durability.cpp
  bool FlushFileSystem(const std::filesystem::path& folder) override;
  std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> VolumeOf(const std::filesystem::path& folder) override;  // in free_space.cpp
  LockAttempt TryLock(const std::filesystem::path& path) override;  // in file_lock.cpp

  std::vector<ProcessEntry> ListProcesses() override;
  std::unique_ptr<Process> OpenProcess(const ProcessEntry& entry, ProcessAccess access) override;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;

 private:
  // The folder that holds an entry, open, and the entry's name in it.
  struct Location {
    std::vector<UniqueHandle> folders;  // walked from the root; the last holds the entry
    std::wstring name;
    DWORD error = ERROR_SUCCESS;  // why there is no location

    HANDLE Folder() const { return folders.empty() ? nullptr : folders.back().Get(); }
  };

  // Opens the folder of `path` for an operation on its entry; with `makeFolders`, confined, the
  // missing folders on the way are made.
  Location Locate(const std::filesystem::path& path, bool makeFolders = false);
  // The handle of the root, opened when the Env is made (again at a use, when that failed) and
  // kept, without delete sharing; null when it cannot be opened.
  HANDLE Root();
  // Whether what `handle` is open at lies below the root as the system resolves both now; always
  // when not confined.
  bool LiesBelowRoot(HANDLE handle);
  // Runs `attempt` with the retries of transient_retry.h and this Env's cancel.
  bool Retrying(const std::function<AttemptResult()>& attempt);

  std::filesystem::path root_;
  std::mutex rootMutex_;
  UniqueHandle rootHandle_;
  std::atomic<const std::atomic<bool>*> cancel_{nullptr};
};

}  // namespace vexmor::platform
