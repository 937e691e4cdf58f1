#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/env.h"
#include "platform/system/transient_retry.h"

namespace vexmor::test {

// The operations a FaultEnv can make fail.
enum class FaultOp {
  CreateForWriting,
  CreateTemporary,  // Env::CreateTemporaryBeside
  Write,            // File::Write or AllocateAndMap on a file created through the FaultEnv
  Replace,
  RenameNoReplace,  // also Env::RenameHeld
  Remove,
  CreateFolder,
  StartProgram,
};

// The system's Env with failures on demand, for what no real folder produces at the right moment:
// a rename that fails after the one before it succeeded, a replace that fails once the data is
// written. A failing call does nothing and reports failure, as the system would. Safe to use from
// several threads.
class FaultEnv final : public platform::Env {
 public:
  explicit FaultEnv(platform::Env& system = platform::Env::Default());

  // Makes the nth call of op from now on fail, counting only calls about `path` when one is given:
  // the file created or written (for a temporary: its target), the target of a Replace, the new
  // name of a rename, the file removed, the program started.
  void FailNext(FaultOp op, int nth = 1, const std::filesystem::path& path = {});

  // Makes the next `count` attempts of op about `path` refused for a moment, as when an antivirus
  // scanner holds the file, and retries them as the Windows backend does (transient_retry.h),
  // waiting on `timer`'s clock. A count that the bound does not leave room for is a lasting refusal.
  void RefuseBriefly(FaultOp op, int count, const std::filesystem::path& path,
                     platform::RetryTimer& timer = platform::RetryTimer::System());
  // The attempts of op about `path` so far, the refused ones included.
  int Attempts(FaultOp op, const std::filesystem::path& path);

  // Runs `action` just before the next call of op about `path` (any path when empty) reaches the
  // system: what another program does between the caller's look at a file and its use.
  void BeforeNext(FaultOp op, std::function<void()> action, const std::filesystem::path& path = {});

  // Makes FreeSpace report `bytes` for every folder from now on (nullopt: a file system that
  // cannot tell), so that no test needs a small file system to run out of room.
  void ReportFreeSpace(std::optional<std::int64_t> bytes);
  // Makes `folder` and what lies below it a file system of its own, as a mount point there would,
  // with `bytes` free (FreeSpace, VolumeOf); the rest stays as it was. Mounted again, it changes
  // its free bytes.
  void MountVolume(const std::filesystem::path& folder, std::int64_t bytes);

  platform::CheckedFile OpenForChecking(const std::filesystem::path& path) override;
  platform::CheckedFile OpenOwnFile(const std::filesystem::path& path) override;
  std::unique_ptr<platform::File> OpenOwnFileForAppending(const std::filesystem::path& path) override;
  std::unique_ptr<platform::File> OpenForReading(const std::filesystem::path& path) override;
  // The system's file itself, which RenameHeld hands back to the system.
  std::unique_ptr<platform::File> OpenHeld(const std::filesystem::path& path) override;
  // A rename like RenameNoReplace, planned and counted as one (FaultOp::RenameNoReplace).
  bool RenameHeld(platform::File& held, const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::unique_ptr<platform::File> CreateForWriting(const std::filesystem::path& path) override;
  platform::TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) override;
  bool Replace(std::unique_ptr<platform::File> temporary, const std::filesystem::path& temporaryPath,
               const std::filesystem::path& target) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool CreateFolder(const std::filesystem::path& folder) override;
  void CancelRetriesWhen(const std::atomic<bool>* cancel) override;
  bool FlushFolder(const std::filesystem::path& folder) override;
  bool FlushFileSystem(const std::filesystem::path& folder) override;
  std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) override;
  std::optional<std::uint64_t> VolumeOf(const std::filesystem::path& folder) override;
  platform::LockAttempt TryLock(const std::filesystem::path& path) override;
  std::vector<platform::ProcessEntry> ListProcesses() override;
  std::unique_ptr<platform::Process> OpenProcess(const platform::ProcessEntry& entry,
                                                 platform::ProcessAccess access) override;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;

  // Cuts the file at `path` to 0 bytes right after it is next mapped for reading, as another
  // program may while the map is in use.
  void CutShortOnceMapped(const std::filesystem::path& path);

  // Counts a call of op about path; true when it is to fail. For the files this Env hands out.
  bool Fails(FaultOp op, const std::filesystem::path& path);
  // Whether the file at path, just mapped, is to be cut short now (once). For the files this Env
  // hands out.
  bool CutsShort(const std::filesystem::path& path);
  // Whether the system refused a cut (Windows does, for a mapped file); for the files this Env
  // hands out, and for tests to tell.
  void RecordRefusedCut();
  bool CutWasRefused() const { return cutRefused_; }

  // The writes that decide what survives a power loss, in the order they were made, each as
  // "what path": "flush-file" (of a file created for the path), "replace" (of the target),
  // "flush-folder", "flush-file-system".
  std::vector<std::string> Trace();
  void Record(std::string_view what, const std::filesystem::path& path);

 private:
  // A planned failure: the call that reaches `countdown` 0 fails.
  struct Plan {
    FaultOp op;
    std::filesystem::path path;  // empty: any
    int countdown;
  };

  // Planned brief refusals: `count` more attempts are refused.
  struct Refusal {
    FaultOp op;
    std::filesystem::path path;
    int count;
    platform::RetryTimer* timer;
  };
  struct Action {
    FaultOp op;
    std::filesystem::path path;
    std::function<void()> run;
  };

  // Calls `forward` for op about path, with what is planned for it: the actions, the brief
  // refusals and their retries, the failures. True when it was made and succeeded.
  bool Attempt(FaultOp op, const std::filesystem::path& path, const std::function<bool()>& forward);

  platform::Env& system_;
  std::mutex mutex_;
  std::vector<Plan> plans_;
  std::vector<std::filesystem::path> cutShort_;
  std::atomic<bool> cutRefused_{false};
  std::vector<Refusal> refusals_;
  std::vector<Action> actions_;
  std::map<std::pair<FaultOp, std::filesystem::path>, int> attempts_;
  std::atomic<const std::atomic<bool>*> cancel_{nullptr};
  std::vector<std::string> trace_;
  bool freeSpaceChosen_ = false;
  std::optional<std::int64_t> freeSpace_;
  std::vector<std::pair<std::filesystem::path, std::int64_t>> volumes_;  // MountVolume's, mount point and free bytes

  // The MountVolume that holds `folder`, by its index; nullopt for the system's.
  std::optional<std::size_t> MountedVolumeOf(const std::filesystem::path& folder);
};

}  // namespace vexmor::test
