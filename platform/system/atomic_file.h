#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/system/env.h"

namespace vexmor::platform {

// Writes a file through a temporary file in the same folder that replaces the target only when
// everything was written: readers and a failed write never see a partial target. The system is
// let to write a large file's data to the disk as it comes, so that the flush that makes an update
// durable overlaps the update instead of following it.
class AtomicFileWriter {
 public:
  // Creates the temporary file through env. It fails, leaving IsOpen() false, when the target is a
  // directory or read-only or the folder refuses a new file (Env::CreateTemporaryBeside).
  AtomicFileWriter(Env& env, const std::filesystem::path& target);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Appends bytes; false on any write error (disk full included), and for every write after one.
  bool Write(const void* data, std::size_t size);
  // Instead of writing: makes the temporary `size` bytes long, its disk space taken, and maps it
  // for writing (File::AllocateAndMap). The map must be gone before Commit. Null when that
  // failed, which fails the file like a write error.
  std::unique_ptr<FileMap> MapForWriting(std::int64_t size);
  // Puts the temporary in place of the target. False leaves the target as it was.
  bool Commit();
  // The system's own text of the first write or map that failed (a full disk, a quota), for the
  // launcher's log; empty while none did. Read it on any thread once the writing is over.
  const std::string& Failure() const { return failure_; }
  // Commit that survives a power loss: the temporary's data reaches the disk before it is renamed
  // into place, and the rename after it. False when any of it failed; the target may then be the
  // new file, but its lasting is not assured.
  bool CommitDurably();

 private:
  // Marks the writer failed, keeping the system's text of why.
  void Fail();
  void Discard();

  Env& env_;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::unique_ptr<File> file_;
  bool failed_ = false;
  std::string failure_;
  std::size_t unstarted_ = 0;  // bytes written since the writeback was last started
};

}  // namespace vexmor::platform
