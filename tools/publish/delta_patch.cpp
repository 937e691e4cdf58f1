#include "tools/publish/delta_patch.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_stableInBuffer
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>

#include "support/delta/delta_frame.h"
#include "support/delta/delta_segments.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "tools/publish/file_io.h"
#include "tools/publish/interruption.h"

namespace vexmor::publish {
namespace {

// Input is handed to the compressor in slices of this size, between which progress and
// interruptions are looked at.
constexpr std::size_t kSliceBytes = 8 << 20;
constexpr std::size_t kOutputBytes = 1 << 20;
// The compressor's own tables at the default level with long-distance matching, over the windows
// patches use, with room to spare.
constexpr std::int64_t kCompressorBytes = std::int64_t{64} << 20;

struct CompressorFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// The smallest window that reaches from the end of next back to the start of previous.
int WindowLog(std::size_t reach) {
  int log = ZSTD_WINDOWLOG_MIN;
  while (log < ZSTD_WINDOWLOG_MAX && (std::size_t{1} << log) < reach) ++log;
  return log;
}

std::string ZstdProblem(const std::string& what, std::size_t result) {
  return what + ": " + ZSTD_getErrorName(result);
}

// Compresses next as one frame against previous, handing the frame's bytes to write as they come.
std::string CompressFrame(std::string_view previous, std::string_view next, ProgressMeter& progress,
                          const std::function<bool(std::string_view)>& write) {
  const std::unique_ptr<ZSTD_CCtx, CompressorFree> context(ZSTD_createCCtx());
  if (!context) return "the patch compressor cannot be created";
  // The changed bytes of game data are mostly new data that higher levels hardly shrink (measured
  // on generated game data: the same patch size at levels 1, 3 and 9); the default level is fast.
  // No worker threads: the long-distance search over the reference runs on one thread anyway,
  // so the build runs several patches at once instead.
  for (const auto& [parameter, value] :
       {std::pair{ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT},
        std::pair{ZSTD_c_windowLog, WindowLog(previous.size() + next.size())},
        std::pair{ZSTD_c_enableLongDistanceMatching, 1}, std::pair{ZSTD_c_checksumFlag, 1},
        std::pair{ZSTD_c_contentSizeFlag, 1},
        // The input stays where it is, so the compressor keeps no window-sized copy of it.
        std::pair{ZSTD_c_stableInBuffer, 1}}) {
    if (const std::size_t result = ZSTD_CCtx_setParameter(context.get(), parameter, value); ZSTD_isError(result)) {
      return ZstdProblem("a patch parameter cannot be set", result);
    }
  }
  std::size_t result = ZSTD_CCtx_setPledgedSrcSize(context.get(), next.size());
  if (!ZSTD_isError(result) && !previous.empty()) {
    result = ZSTD_CCtx_refPrefix(context.get(), previous.data(), previous.size());
  }
  if (ZSTD_isError(result)) return ZstdProblem("the patch reference cannot be set", result);

  std::string output(kOutputBytes, '\0');
  ZSTD_inBuffer in{next.data(), 0, 0};
  bool ended = false;
  while (!ended) {
    if (Interrupted()) return "interrupted";
    // The stable input may grow between calls: one more slice each time, the end with the last.
    in.size = std::min(next.size(), in.size + kSliceBytes);
    const ZSTD_EndDirective mode = in.size == next.size() ? ZSTD_e_end : ZSTD_e_continue;
    const std::size_t taken = in.pos;
    std::size_t remaining = 0;  // with ZSTD_e_end: what is still to be written out
    do {
      ZSTD_outBuffer out{output.data(), output.size(), 0};
      remaining = ZSTD_compressStream2(context.get(), &out, &in, mode);
      if (ZSTD_isError(remaining)) return ZstdProblem("cannot be compressed", remaining);
      if (!write({output.data(), out.pos})) return "cannot be written";
    } while (mode == ZSTD_e_end ? remaining != 0 : in.pos < in.size);
    progress.Add(static_cast<std::int64_t>(in.pos - taken));
    ended = mode == ZSTD_e_end;
  }
  return {};
}

// Reads exactly `size` bytes from offset; false when the file has fewer.
bool ReadStretch(std::ifstream& file, std::int64_t offset, std::string& bytes, std::int64_t size) {
  bytes.resize(static_cast<std::size_t>(size));
  file.seekg(offset);
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  return size == 0 || file.good();
}

}  // namespace

std::string MakeDeltaPatch(std::string_view previous, std::string_view next, const std::filesystem::path& patch,
                           ProgressMeter& progress, std::string& sha256) {
  FileHandle file = OpenFile(patch, "wb");
  if (!file) return patch.string() + ": cannot be created";
  Sha256Stream digest;
  const std::string problem = CompressFrame(previous, next, progress, [&](std::string_view bytes) {
    digest.Update(bytes.data(), bytes.size());
    return std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  });
  if (!problem.empty()) return problem == "interrupted" ? problem : patch.string() + ": " + problem;
  if (!CloseWritten(std::move(file))) return patch.string() + ": cannot be written";
  sha256 = digest.FinishHex();
  return sha256.empty() ? patch.string() + ": its digest cannot be computed" : std::string();
}

std::string MakeSegmentedPatch(const std::filesystem::path& previous, std::int64_t fromSize,
                               const std::filesystem::path& next, std::int64_t size,
                               const std::filesystem::path& patch, ProgressMeter& progress, SegmentedPatch& made) {
  std::ifstream previousFile(previous, std::ios::binary);
  std::ifstream nextFile(next, std::ios::binary);
  if (!previousFile) return previous.string() + ": cannot be read";
  if (!nextFile) return next.string() + ": cannot be read";
  FileHandle file = OpenFile(patch, "wb");
  if (!file) return patch.string() + ": cannot be created";
  Sha256Stream patchDigest;
  Sha256Stream nextDigest;
  made.nextCrc = 0;
  std::string reference;
  std::string segment;
  std::string frame;
  std::string decoded;
  const std::vector<DeltaSegment> segments = DeltaSegments(fromSize, size);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const DeltaSegment& at = segments[i];
    if (!ReadStretch(previousFile, at.referenceOffset, reference, at.referenceSize)) {
      return previous.string() + ": cannot be read";
    }
    if (!ReadStretch(nextFile, at.offset, segment, at.size)) return next.string() + ": cannot be read";
    made.nextCrc = Crc32(made.nextCrc, segment.data(), segment.size());
    nextDigest.Update(segment.data(), segment.size());
    frame.clear();
    if (std::string problem = CompressFrame(reference, segment, progress,
                                            [&frame](std::string_view bytes) {
                                              frame.append(bytes);
                                              return true;
                                            });
        !problem.empty()) {
      return problem == "interrupted" ? problem : patch.string() + ": " + problem;
    }
    // Each frame is applied as launchers apply it, against the same stretch, before it is kept.
    const std::string where = patch.string() + " frame " + std::to_string(i + 1) + " ";
    std::size_t length = 0;
    if (std::string problem = DeltaFrameProblem(frame, at.size, length); !problem.empty() || length != frame.size()) {
      return where + (problem.empty() ? "is not one frame" : problem);
    }
    decoded.resize(segment.size());
    if (std::string problem = DecodeDelta(reference, frame, decoded.data(), decoded.size()); !problem.empty()) {
      return where + problem;
    }
    if (decoded != segment) return where + "does not give the file it was made for";
    patchDigest.Update(frame.data(), frame.size());
    if (std::fwrite(frame.data(), 1, frame.size(), file.get()) != frame.size()) {
      return patch.string() + ": cannot be written";
    }
  }
  if (!CloseWritten(std::move(file))) return patch.string() + ": cannot be written";
  made.sha256 = patchDigest.FinishHex();
  made.nextSha256 = nextDigest.FinishHex();
  if (made.sha256.empty() || made.nextSha256.empty()) return patch.string() + ": its digest cannot be computed";
  return {};
}

std::int64_t PatchMemoryBytes(std::int64_t fromSize, std::int64_t size) {
  // One frame against the whole earlier version: both versions while compressing; the earlier one,
  // the file the check decodes and the patch read back for it (about the file's size at most) while
  // checking. Frame by frame: one stretch and one segment, the segment decoded again and its frame.
  if (fromSize + size <= kWholeDeltaBytes) return fromSize + 2 * size + kCompressorBytes;
  return LargestSegmentBytes(fromSize, size) + 2 * std::min(size, kDeltaSegmentBytes) + kCompressorBytes;
}

}  // namespace vexmor::publish
