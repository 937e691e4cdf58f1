#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/env.h"

namespace vexmor::test {

// The operations a FaultEnv can make fail.
enum class FaultOp {
  CreateForWriting,
  CreateTemporary,  // Env::CreateTemporaryBeside
  Write,            // File::Write or AllocateAndMap on a file created through the FaultEnv
  Replace,
  RenameNoReplace,
  Remove,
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

  // Makes FreeSpace report `bytes` for every folder from now on (nullopt: a file system that
  // cannot tell), so that no test needs a small file system to run out of room.
  void ReportFreeSpace(std::optional<std::int64_t> bytes);

  platform::CheckedFile OpenForChecking(const std::filesystem::path& path) override;
  platform::CheckedFile OpenOwnFile(const std::filesystem::path& path) override;
  std::unique_ptr<platform::File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<platform::File> CreateForWriting(const std::filesystem::path& path) override;
  platform::TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) override;
  bool Replace(std::unique_ptr<platform::File> temporary, const std::filesystem::path& temporaryPath,
               const std::filesystem::path& target) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool FlushFolder(const std::filesystem::path& folder) override;
  bool FlushFileSystem(const std::filesystem::path& folder) override;
  std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) override;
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

  platform::Env& system_;
  std::mutex mutex_;
  std::vector<Plan> plans_;
  std::vector<std::filesystem::path> cutShort_;
  std::vector<std::string> trace_;
  bool freeSpaceChosen_ = false;
  std::optional<std::int64_t> freeSpace_;
};

}  // namespace vexmor::test
