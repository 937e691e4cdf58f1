#include "platform/system/atomic_file.h"

#include <utility>

#include "platform/system/system_error.h"

namespace vexmor::platform {
namespace {

// How much a file writes between two starts of its writeback: a large file keeps the disk busy
// while it is expanded, and a small one is left to the flush at the end, as starting the writeback
// of each small file costs more than the flush saves (0.1 to 0.4 ms a call on this machine kind).
constexpr std::size_t kWritebackBytes = 8 << 20;

}  // namespace

AtomicFileWriter::AtomicFileWriter(Env& env, const std::filesystem::path& target) : env_(env), target_(target) {
  TemporaryFile temporary = env_.CreateTemporaryBeside(target);
  file_ = std::move(temporary.file);
  if (file_) temporary_ = std::move(temporary.path);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (!file_->Write(data, size)) Fail();
  unstarted_ += size;
  if (unstarted_ >= kWritebackBytes) {
    file_->StartWriteback();
    unstarted_ = 0;
  }
  return !failed_;
}

std::unique_ptr<FileMap> AtomicFileWriter::MapForWriting(std::int64_t size) {
  if (!file_ || failed_) return nullptr;
  auto map = file_->AllocateAndMap(size);
  if (!map) Fail();
  return map;
}

bool AtomicFileWriter::Commit() {
  if (!file_ || failed_) return false;
  const bool replaced = env_.Replace(std::move(file_), temporary_, target_);
  if (replaced) temporary_.clear();
  Discard();
  return replaced;
}

bool AtomicFileWriter::CommitDurably() {
  if (!file_ || failed_ || !file_->Flush()) return false;
  return Commit() && env_.FlushFolder(target_.parent_path());
}

void AtomicFileWriter::Fail() {
  failed_ = true;
  failure_ = LastErrorText();
}

void AtomicFileWriter::Discard() {
  file_.reset();  // closed first: Windows removes no open file
  if (temporary_.empty()) return;
  // A temporary that cannot be removed is only litter beside the target; nothing reads it.
  env_.Remove(temporary_);
  temporary_.clear();
}

}  // namespace vexmor::platform
