#include "platform/system/atomic_file.h"

#include <utility>

namespace vexmor::platform {

AtomicFileWriter::AtomicFileWriter(Env& env, const std::filesystem::path& target) : env_(env), target_(target) {
  TemporaryFile temporary = env_.CreateTemporaryBeside(target);
  file_ = std::move(temporary.file);
  if (file_) temporary_ = std::move(temporary.path);
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (!file_ || failed_) return false;
  if (!file_->Write(data, size)) failed_ = true;
  return !failed_;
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

void AtomicFileWriter::Discard() {
  file_.reset();  // closed first: Windows removes no open file
  if (temporary_.empty()) return;
  // A temporary that cannot be removed is only litter beside the target; nothing reads it.
  env_.Remove(temporary_);
  temporary_.clear();
}

}  // namespace vexmor::platform
