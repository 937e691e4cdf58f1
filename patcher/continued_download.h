#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/system/env.h"
#include "support/http/body_sink.h"

namespace vexmor {

// A download's file, made anew, holding the bytes an earlier transfer of the same file left at
// its name, when they can be continued.
struct ContinuedDownload {
  std::unique_ptr<platform::File> file;  // null when the name cannot be written
  std::int64_t kept = 0;                 // bytes carried over; the file is positioned after them
  // Carrying over failed midway: `observe` was shown bytes that do not count, and the file was
  // made anew, empty.
  bool observedInVain = false;
  // Cancelled while carrying over: no file, and what the earlier transfer left is back at its
  // name, to be continued another time.
  bool cancelled = false;
};

// Creates the download at `path` for a body of at most maxBytes. What an earlier, broken-off
// download (a killed launcher's) left there is carried over into the new file, which only this
// process may write, and shown to `observe` in order, for the digest of the whole body: a file
// left by someone else never becomes the download, and its bytes are checked with the rest.
// Nothing is carried over from what is no regular file or is longer than maxBytes. The copy stops
// between two blocks of 1 MiB once cancelFlag, when given, is set.
ContinuedDownload CreateContinuedDownload(platform::Env& env, const std::filesystem::path& path,
                                          std::int64_t maxBytes, const BodyObserver& observe,
                                          const std::atomic<bool>* cancelFlag = nullptr);

}  // namespace vexmor
