/*
 * Checks and decodes the zstd frames a patch is made of. DeltaFrameProblem and FrameContentSize
 * read only a frame's header. DeltaDecoder owns one zstd decompression context, set up once at
 * construction. Each Decode attaches the reference as the prefix and decompresses one frame in a
 * single call. Problem turns Decode's result, or a failed setup, into a message, and DecodeDelta
 * pairs the two for one frame.
 */
#include "support/delta/delta_frame.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <memory>

namespace vexmor {
namespace {

struct DecompressorFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

std::string ZstdProblem(const std::string& what, std::size_t result) {
  return what + ": " + ZSTD_getErrorName(result);
}

}  // namespace

std::string DeltaFrameProblem(std::string_view bytes, std::int64_t size, std::size_t& frameLength) {
  ZSTD_frameHeader header{};
  // ZSTD_getFrameHeader returns 0 only when it read a whole header; a positive result (more bytes
  // needed) is refused here as well. Skippable frames are refused by the type check.
  if (ZSTD_getFrameHeader(&header, bytes.data(), bytes.size()) != 0 || header.frameType != ZSTD_frame) {
    return "does not start with a zstd frame";
  }
  // frameLength is written before the later checks, so it means something only when the returned
  // problem is empty.
  frameLength = ZSTD_findFrameCompressedSize(bytes.data(), bytes.size());
  if (ZSTD_isError(frameLength)) return "is not a complete zstd frame";
  if (!header.checksumFlag) return "has a frame without a content checksum";
  // An unknown content size is reported apart from a mismatch because its value is zstd's marker,
  // not a length.
  if (header.frameContentSize != static_cast<unsigned long long>(size)) {
    return header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN
               ? "has a frame that does not give its content size"
               : "has a frame of " + std::to_string(header.frameContentSize) + " bytes instead of " +
                     std::to_string(size);
  }
  return {};
}

std::int64_t FrameContentSize(std::string_view bytes) {
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, bytes.data(), bytes.size()) != 0 || header.frameType != ZSTD_frame ||
      header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
    return -1;
  }
  return static_cast<std::int64_t>(header.frameContentSize);
}

// The decompressor itself, behind the header so that zstd's stays in this file.
struct DeltaDecoder::Context {
  std::unique_ptr<ZSTD_DCtx, DecompressorFree> decompressor{ZSTD_createDCtx()};
};

DeltaDecoder::DeltaDecoder() : context_(std::make_unique<Context>()) {
  ZSTD_DCtx* decompressor = context_->decompressor.get();
  // Raised to zstd's maximum so that frames with windows beyond the default limit are accepted. A
  // failure is kept in setupResult_ and reported by Problem, not here.
  if (decompressor) setupResult_ = ZSTD_DCtx_setParameter(decompressor, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
}

DeltaDecoder::~DeltaDecoder() = default;

std::size_t DeltaDecoder::Decode(std::string_view reference, std::string_view frame, char* output,
                                 std::size_t size) const noexcept {
  ZSTD_DCtx* decompressor = context_->decompressor.get();
  // A result of 0 leads Problem to report the missing context or the failed setup before any size
  // comparison.
  if (!decompressor || ZSTD_isError(setupResult_)) return 0;
  // A prefix serves the next frame only: each frame is given its own.
  const std::size_t prefixResult = ZSTD_DCtx_refPrefix(decompressor, reference.data(), reference.size());
  // An error code from refPrefix goes out as the result, so Problem reports it as "does not
  // apply".
  if (ZSTD_isError(prefixResult)) return prefixResult;
  // Returns the decoded length or a zstd error code; zstd verifies the frame's content checksum
  // during this call.
  return ZSTD_decompressDCtx(decompressor, output, size, frame.data(), frame.size());
}

std::string DeltaDecoder::Problem(std::size_t result, std::size_t size) const {
  if (!context_->decompressor) return "the patch decompressor cannot be created";
  if (ZSTD_isError(setupResult_)) return ZstdProblem("the patch decompressor cannot be set up", setupResult_);
  if (ZSTD_isError(result)) return ZstdProblem("does not apply", result);
  // Example: a result of 100 into 120 bytes gives "gives 100 bytes instead of 120".
  if (result != size) return "gives " + std::to_string(result) + " bytes instead of " + std::to_string(size);
  return {};
}

std::string DecodeDelta(std::string_view reference, std::string_view patch, char* output, std::size_t size) {
  // Each call creates and frees its own decoder and context.
  const DeltaDecoder decoder;
  return decoder.Problem(decoder.Decode(reference, patch, output, size), size);
}

}  // namespace vexmor
