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

std::string DeltaFrameProblem(std::string_view patch, std::int64_t size) {
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, patch.data(), patch.size()) != 0 || header.frameType != ZSTD_frame) {
    return "does not start with a zstd frame";
  }
  const std::size_t frameSize = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
  if (ZSTD_isError(frameSize)) return "is not a complete zstd frame";
  if (frameSize != patch.size()) return "holds more than one zstd frame";
  if (!header.checksumFlag) return "has a frame without a content checksum";
  if (header.frameContentSize != static_cast<unsigned long long>(size)) {
    return header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN
               ? "has a frame that does not give its content size"
               : "has a frame of " + std::to_string(header.frameContentSize) + " bytes, checksums.txt lists " +
                     std::to_string(size);
  }
  return {};
}

std::string DecodeDelta(std::string_view reference, std::string_view patch, char* output, std::size_t size) {
  const std::unique_ptr<ZSTD_DCtx, DecompressorFree> context(ZSTD_createDCtx());
  if (!context) return "the patch decompressor cannot be created";
  std::size_t result = ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
  if (!ZSTD_isError(result)) result = ZSTD_DCtx_refPrefix(context.get(), reference.data(), reference.size());
  if (ZSTD_isError(result)) return ZstdProblem("the patch reference cannot be set", result);
  result = ZSTD_decompressDCtx(context.get(), output, size, patch.data(), patch.size());
  if (ZSTD_isError(result)) return ZstdProblem("does not apply", result);
  if (result != size) return "gives " + std::to_string(result) + " bytes instead of " + std::to_string(size);
  return {};
}

}  // namespace vexmor
