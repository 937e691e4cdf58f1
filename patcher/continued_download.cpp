#include "patcher/continued_download.h"

#include <algorithm>
#include <vector>

namespace vexmor {
namespace {

constexpr std::size_t kCopyBlockBytes = 1 << 20;

// Copies `size` bytes of `from` into `to`, showing them to observe; false when any read or write
// fails, the file ends early or the copy is cancelled.
bool CarryOver(platform::File& from, std::int64_t size, platform::File& to, const BodyObserver& observe,
               const std::atomic<bool>* cancelFlag) {
  std::vector<char> block(kCopyBlockBytes);
  for (std::int64_t at = 0; at < size;) {
    if (cancelFlag && cancelFlag->load(std::memory_order_relaxed)) return false;
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size - at, kCopyBlockBytes));
    const auto got = from.ReadAt(at, block.data(), wanted);
    if (!got || *got != wanted || !to.Write(block.data(), wanted)) return false;
    observe(block.data(), wanted);
    at += static_cast<std::int64_t>(wanted);
  }
  return true;
}

}  // namespace

ContinuedDownload CreateContinuedDownload(platform::Env& env, const std::filesystem::path& path,
                                          std::int64_t maxBytes, const BodyObserver& observe,
                                          const std::atomic<bool>* cancelFlag) {
  // The earlier download is moved aside before it is read, so that the new one can be made at the
  // name while the old one is open (Windows keeps an open file's name until it is closed). A file
  // left aside by a launcher killed while copying goes first.
  std::filesystem::path aside = path;
  aside += ".kept";
  env.Remove(aside);
  const bool moved = env.RenameNoReplace(path, aside);
  // Opened as itself: a link left at the name is no regular file and is not followed.
  platform::CheckedFile earlier = moved ? env.OpenOwnFile(aside) : platform::CheckedFile{};

  ContinuedDownload download;
  download.file = env.CreateForWriting(path);
  if (download.file && earlier.kind == platform::FileKind::Regular && earlier.size > 0 && earlier.size <= maxBytes) {
    if (CarryOver(*earlier.file, earlier.size, *download.file, observe, cancelFlag)) {
      download.kept = earlier.size;
    } else if (cancelFlag && cancelFlag->load(std::memory_order_relaxed)) {
      // The part copied goes, and the earlier bytes go back to their name: a cancel loses nothing.
      download.file.reset();
      earlier.file.reset();
      download.cancelled = true;
      if (env.Remove(path) && env.RenameNoReplace(aside, path)) return download;
      env.Remove(aside);  // neither name can be had: nothing is left to continue
      return download;
    } else {
      download.file.reset();
      download.file = env.CreateForWriting(path);
      download.observedInVain = true;
    }
  }
  earlier.file.reset();
  if (moved) env.Remove(aside);
  return download;
}

}  // namespace vexmor
