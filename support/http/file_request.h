#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

namespace vexmor {

// The bound of a file transfer whose size is not known beforehand.
inline constexpr std::int64_t kUnboundedBody = std::numeric_limits<std::int64_t>::max();

// One file transfer: what is fetched, from which byte on, and the file's byte counter.
struct FileRequest {
  std::string url;
  // The first byte wanted. From above 0 a range is asked for; a server answering with the whole
  // file instead ends the transfer as TransferRangeIgnored before any byte is taken.
  std::int64_t from = 0;
  // Body bytes the transfer may take; a body growing past them fails it.
  std::int64_t maxBytes = kUnboundedBody;
  // The file's bytes so far (from + those received): raised as they arrive, never lowered, so a
  // file fetched once more from its start does not move it back. May be null.
  std::atomic<std::int64_t>* fileBytes = nullptr;
};

}  // namespace vexmor
