#include "support/http/transfer_progress.h"

#include <algorithm>

namespace vexmor {

TransferProgress::TransferProgress(const std::atomic<bool>* cancelFlag, std::atomic<std::int64_t>* fileBytes,
                                   std::atomic<std::int64_t>* accumulatedBytes,
                                   std::chrono::milliseconds stallTimeout, Clock::time_point start, std::int64_t from)
    : cancelFlag_(cancelFlag),
      fileBytes_(fileBytes),
      accumulatedBytes_(accumulatedBytes),
      stallTimeout_(stallTimeout),
      from_(from),
      counted_(std::max(from, fileBytes ? fileBytes->load(std::memory_order_relaxed) : 0)),
      lastProgress_(start) {}

bool TransferProgress::Report(std::int64_t received, Clock::time_point now, bool heldBack) {
  // The cancel flag only has to be seen eventually; it orders nothing else.
  if (cancelFlag_ && cancelFlag_->load(std::memory_order_relaxed)) return false;

  if (received > lastReceived_ || heldBack) lastProgress_ = now;
  if (now - lastProgress_ > stallTimeout_) {
    stalled_ = true;
    return false;
  }
  // A lower count (a redirect starts a new body) is taken as the base for the next progress.
  lastReceived_ = received;

  // Bytes of the file counted before (an earlier transfer's, or this one's before a redirect) are
  // not counted again: the counters never go back and never count a byte twice.
  const std::int64_t reached = from_ + received;
  if (reached > counted_) {
    if (accumulatedBytes_) accumulatedBytes_->fetch_add(reached - counted_, std::memory_order_relaxed);
    counted_ = reached;
    if (fileBytes_) fileBytes_->store(reached, std::memory_order_relaxed);
  }
  return true;
}

}  // namespace vexmor
