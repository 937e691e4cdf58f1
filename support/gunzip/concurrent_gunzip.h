#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/system/atomic_file.h"
#include "platform/system/env.h"
#include "support/gunzip/byte_channel.h"
#include "support/gunzip/inflater.h"

namespace vexmor {

// Expands gzip data while it is still arriving, on a thread of its own, into a temporary file
// beside the target, so that a large download and its expansion overlap. The target itself is
// replaced only by Commit, which the caller calls once it has verified the whole input: nothing
// of unverified data ever reaches the target. The expansion gives the same results as GunzipFile
// over the same bytes.
class ConcurrentGunzip {
 public:
  // The expansion must come to exactly expectedSize bytes (ExpandInto).
  ConcurrentGunzip(platform::Env& env, const std::filesystem::path& target, std::int64_t expectedSize,
                   InflaterMaker makeInflater = &MakeInflater);
  // Ends the input if that has not happened, waits for the thread and removes the temporary file
  // unless it was committed.
  ~ConcurrentGunzip();
  ConcurrentGunzip(const ConcurrentGunzip&) = delete;
  ConcurrentGunzip& operator=(const ConcurrentGunzip&) = delete;

  // False when no thread could be had; the caller then expands the file afterwards.
  bool Started() const { return thread_.joinable(); }

  // Hands over the next compressed bytes, in order. Blocks while the expansion is about a megabyte
  // behind. Once the expansion has stopped (failed, or past the data's end), the bytes are dropped,
  // so this never stalls for good and the transfer ends normally, to be verified all the same.
  void Feed(const void* data, std::size_t size);

  // Ends the input and waits for the expansion; true when all of it expanded without error.
  bool Finish();

  // Replaces the target with the expansion. Only after Finish returned true.
  bool Commit();

  // After Finish: the system's own text of the write that failed on the expansion's thread (a full
  // disk), which LastErrorText on the caller's thread does not know; empty when none failed.
  const std::string& Failure() const { return output_.Failure(); }

 private:
  void Expand();

  const std::int64_t expectedSize_;
  const InflaterMaker makeInflater_;
  bool expanded_ = false;
  platform::AtomicFileWriter output_;
  ByteChannel channel_;
  std::thread thread_;
};

}  // namespace vexmor
