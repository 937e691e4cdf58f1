#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "platform/system/file_lock.h"
#include "platform/system/process.h"

namespace vexmor::platform {

// What stands at a path, as the file check needs to know it.
enum class FileKind {
  Missing,     // nothing, or nothing the system lets this process see
  Regular,     // a regular file, open for reading
  NotRegular,  // a folder, a pipe, a device
  CannotOpen,  // a regular file that cannot be opened (locked by another program, no access)
  Unknown,     // opened, but its size and attributes cannot be read
};

// A path opened for the file check.
struct CheckedFile {
  FileKind kind = FileKind::Missing;
  std::int64_t size = 0;        // of a Regular file
  bool replaceable = false;     // a Regular file that is not marked read-only
  std::unique_ptr<File> file;   // open for reading when Regular
};

// What the name of a file being written beside its target ends in (Env::CreateTemporaryBeside).
inline constexpr char kTemporarySuffix[] = ".vexmor-new";

// A file just created beside a target, under a name of its own, open for writing and reading back.
struct TemporaryFile {
  std::unique_ptr<File> file;  // null when it could not be created
  std::filesystem::path path;
};

// One entry of the system's process list.
struct ProcessEntry {
  std::uint32_t id = 0;
  std::string name;  // the executable's file name as the list reports it, in UTF-8
};

enum class ProcessAccess {
  Query,              // the image path only
  QueryAndTerminate,  // also Process::Terminate
};

// The file and process operations of the update engine, and nothing else: the one place where the
// engine meets the system, so that each system has a backend of its own and tests can wrap the
// system's to inject the failures that no real folder produces on demand. Every operation may be
// called from any thread.
class Env {
 public:
  // The Env of the system this program was built for; lives as long as the program.
  static Env& Default();

  // The system's Env for an engine whose files all lie below `root`. On Windows, where the
  // launcher runs elevated in a folder that ordinary users may often write, it refuses to create,
  // replace, rename or remove a file below `root` through a junction, a symbolic link or a hard
  // link, so that nobody can point those writes outside the folder: such a file fails like one
  // that cannot be written. On Linux, where the launcher runs with the player's own rights, it
  // follows links like Default().
  static std::unique_ptr<Env> ConfinedTo(const std::filesystem::path& root);

  Env() = default;
  virtual ~Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // --- Files ---

  // Opens a path to check it: what stands there, its size, and whether it may be replaced
  // (Linux: it has a write permission bit; Windows: it lacks the read-only attribute). Never
  // waits, so a pipe standing in a file's place cannot hang the check.
  virtual CheckedFile OpenForChecking(const std::filesystem::path& path) = 0;

  // Opens a file the launcher keeps for itself (its settings) as OpenForChecking does, but never
  // through a link: a link at the path is NotRegular (Linux: O_NOFOLLOW on a symbolic link;
  // Windows: FILE_FLAG_OPEN_REPARSE_POINT, and a reparse point found is NotRegular), so that a
  // link planted there cannot copy another file's content into the folder. Never waits.
  virtual CheckedFile OpenOwnFile(const std::filesystem::path& path) = 0;

  // Opens a file the launcher keeps for itself (its log) to add to its end, making it when missing.
  // Only a regular file, never through a link: a link at the path (a junction, a symbolic link;
  // Windows, confined: a file with a second name), a folder, a pipe or a device gives null, as does
  // a file that cannot be opened. Every write goes to the end of the file, also when another
  // process added to it meanwhile. Never retried: nothing may wait for a log.
  virtual std::unique_ptr<File> OpenOwnFileForAppending(const std::filesystem::path& path) = 0;

  // Opens an existing file for reading; null when it cannot be opened.
  virtual std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) = 0;

  // Opens an existing file for reading and holds it at its name: while it stays open, nobody else
  // may write, rename or remove it (Windows: it is shared for reading only, so that a program
  // started from its path is the file read through it). Linux, where the launcher runs with the
  // player's own rights, locks nothing: as OpenForReading. Null when it cannot be opened so, also
  // while another program has it open to write or remove it. Confined, never through a link and
  // never a file with a second name.
  virtual std::unique_ptr<File> OpenHeld(const std::filesystem::path& path) = 0;

  // Renames `held` (a file from OpenHeld at `from`) to `to`, failing when something exists at the
  // new name already, through its own handle where the system has one, and makes it a file of the
  // launcher's own (Windows, elevated: only administrators may change it, users may read and run
  // it). It stays held at its new name. Refused for a file with a second name.
  virtual bool RenameHeld(File& held, const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Creates a file, or empties an existing one, for writing and reading back. Null when that is
  // not possible, and also for a folder and for a file marked read-only (Linux: one without any
  // write permission bit, which root could otherwise write).
  virtual std::unique_ptr<File> CreateForWriting(const std::filesystem::path& path) = 0;

  // Creates a new file beside `target`, at the target's name followed by kTemporarySuffix, to be
  // put in its place by Replace. Whatever stands at that name already (what a killed launcher
  // left, or something planted) is removed as itself, never followed or reused, and the file is
  // made exclusively. One name per target: a target has one writer at a time. No file when the
  // folder refuses it, or when the target is a folder or is marked read-only. An existing
  // target's permissions carry over to what replaces it.
  virtual TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) = 0;

  // Closes `temporary` (a file from CreateTemporaryBeside at temporaryPath) and puts it in the
  // place of `target` at once: readers see the old file or the new one, never a mix. False when
  // anything failed; the target is then as it was, and removing the temporary is the caller's.
  virtual bool Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
                       const std::filesystem::path& target) = 0;

  // Renames a file, failing when something exists at the new name already. Windows: refused for a
  // file with a second name, whose access list the move would change.
  virtual bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Removes a file (never a folder). True when nothing is left at the path, also when nothing was.
  virtual bool Remove(const std::filesystem::path& path) = 0;

  // Makes a folder, its parent existing. True when a folder stands at the path afterwards, also one
  // that was there already (also where this process could not have made it). Confined, a folder
  // at or above the root is never made, and one below it never through a link.
  virtual bool CreateFolder(const std::filesystem::path& folder) = 0;

  // Windows retries a create, replace, rename or remove that another program blocks for a moment
  // (an antivirus scanner, the search indexer), for up to a few seconds (transient_retry.h). While
  // *cancel is true it waits no longer. `cancel` must outlive its use: null ends it. The other
  // systems do not retry, so there is nothing to cancel.
  virtual void CancelRetriesWhen(const std::atomic<bool>* /*cancel*/) {}

  // --- Durability ---
  // Data written reaches the disk when the system gets round to it, in any order, and a rename may
  // reach it before the data renamed. These put a point in that order.

  // Makes the names in a folder (files created, renamed into it or removed) durable. Windows: the
  // file system journals the names itself, so there is nothing to do and this succeeds.
  virtual bool FlushFolder(const std::filesystem::path& folder) = 0;

  // Makes everything written to the file system that holds `folder` durable, data and names, at
  // once: far cheaper than flushing thousands of files one by one. Linux: syncfs. Windows: the
  // volume's buffers, which only an elevated process may flush; false otherwise.
  virtual bool FlushFileSystem(const std::filesystem::path& folder) = 0;

  // --- Space ---

  // Bytes this process may still write on the file system that holds `folder` (Linux: blocks
  // available to unprivileged users; Windows: the free bytes available to this user, after
  // quotas). nullopt when the system cannot tell.
  virtual std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) = 0;

  // The file system that holds `folder`, through any mount point, junction or link on the way, as
  // a number that two folders share only when they lie on the same one (Linux: the device number;
  // Windows: the volume's serial number). nullopt for a missing folder, or when the system cannot
  // tell.
  virtual std::optional<std::uint64_t> VolumeOf(const std::filesystem::path& folder) = 0;

  // --- Locks ---

  // Takes the exclusive lock on the file at `path`, making the file when it is missing, without
  // waiting. Only a regular file, never through a link. Every lock taken is a holder of its own,
  // also within one process. Linux: flock; Windows: LockFileEx on the file's first byte.
  virtual LockAttempt TryLock(const std::filesystem::path& path) = 0;

  // --- Processes ---

  // A snapshot of the running processes; empty when the system's list cannot be read.
  virtual std::vector<ProcessEntry> ListProcesses() = 0;

  // Opens a listed process; null when it has ended or access is denied.
  virtual std::unique_ptr<Process> OpenProcess(const ProcessEntry& entry, ProcessAccess access) = 0;

  // Starts a program detached from this process, inheriting the current folder (as shell.h's
  // StartProgram). True when the program itself was started.
  virtual bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace vexmor::platform
