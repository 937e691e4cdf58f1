#include "tools/publish/delta_patch.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_stableInBuffer
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "support/digest/sha256_stream.h"
#include "tools/publish/file_io.h"
#include "tools/publish/interruption.h"

namespace vexmor::publish {
namespace {

// Input is handed to the compressor in slices of this size, between which progress and
// interruptions are looked at.
constexpr std::size_t kSliceBytes = 8 << 20;
constexpr std::size_t kOutputBytes = 1 << 20;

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

}  // namespace

std::string MakeDeltaPatch(std::string_view previous, std::string_view next, const std::filesystem::path& patch,
                           ProgressMeter& progress, std::string& sha256) {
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
  if (!ZSTD_isError(result)) result = ZSTD_CCtx_refPrefix(context.get(), previous.data(), previous.size());
  if (ZSTD_isError(result)) return ZstdProblem("the patch reference cannot be set", result);

  FileHandle file = OpenFile(patch, "wb");
  if (!file) return patch.string() + ": cannot be created";
  Sha256Stream digest;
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
      if (ZSTD_isError(remaining)) return ZstdProblem(patch.string() + ": cannot be compressed", remaining);
      std::fwrite(output.data(), 1, out.pos, file.get());
      digest.Update(output.data(), out.pos);
    } while (mode == ZSTD_e_end ? remaining != 0 : in.pos < in.size);
    progress.Add(static_cast<std::int64_t>(in.pos - taken));
    ended = mode == ZSTD_e_end;
  }
  if (!CloseWritten(std::move(file))) return patch.string() + ": cannot be written";
  sha256 = digest.FinishHex();
  return sha256.empty() ? patch.string() + ": its digest cannot be computed" : std::string();
}

}  // namespace vexmor::publish
