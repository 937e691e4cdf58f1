#pragma once

#include "platform/system/env.h"

namespace vexmor::platform {

// The Env of Windows. Confined to a folder, it creates, replaces, renames into place and removes
// files below that folder only along a path without junctions or symbolic links.
class WindowsEnv final : public Env {
 public:
  // An empty root: not confined.
  explicit WindowsEnv(std::filesystem::path root = {}) : root_(std::move(root)) {}

  CheckedFile OpenForChecking(const std::filesystem::path& path) override;
  CheckedFile OpenOwnFile(const std::filesystem::path& path) override;
  std::unique_ptr<File> OpenForReading(const std::filesystem::path& path) override;
  std::unique_ptr<File> CreateForWriting(const std::filesystem::path& path) override;
  TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) override;
  bool Replace(std::unique_ptr<File> temporary, const std::filesystem::path& temporaryPath,
               const std::filesystem::path& target) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& path) override;
  bool FlushFolder(const std::filesystem::path& folder) override;  // the two in durability.cpp
  bool FlushFileSystem(const std::filesystem::path& folder) override;
  std::optional<std::int64_t> FreeSpace(const std::filesystem::path& folder) override;

  std::vector<ProcessEntry> ListProcesses() override;
  std::unique_ptr<Process> OpenProcess(const ProcessEntry& entry, ProcessAccess access) override;
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) override;

 private:
  // Whether a file may be written at path: always when not confined, else only when path lies
  // below the root and no part of it below the root is a reparse point.
  bool MayWrite(const std::filesystem::path& path) const;

  std::filesystem::path root_;
};

}  // namespace vexmor::platform
