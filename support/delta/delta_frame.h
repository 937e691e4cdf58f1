#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexmor {

// What keeps bytes from starting with one complete zstd frame, with a content checksum, of `size`
// bytes of content; empty when nothing does, and frameLength is then the frame's length. Needs no
// reference: only the frame's own description is read.
std::string DeltaFrameProblem(std::string_view bytes, std::int64_t size, std::size_t& frameLength);

// The content size the zstd frame at the start of bytes gives in its header; -1 when bytes do not
// start with a frame header that gives one. Needs only the header (at most 18 bytes).
std::int64_t FrameContentSize(std::string_view bytes);

// Decodes frames made with a reference as their prefix. Decoded in one piece, a frame needs no
// window buffer of its own: its matches read the reference and the output where they lie, so mapped
// files cost no memory.
class DeltaDecoder {
 public:
  DeltaDecoder();
  ~DeltaDecoder();
  DeltaDecoder(const DeltaDecoder&) = delete;
  DeltaDecoder& operator=(const DeltaDecoder&) = delete;

  // Decodes one frame made against reference into output, which must hold exactly the frame's
  // content. Touches nothing but the reference, the frame and output, and keeps nothing that needs
  // destroying: it may run over maps (platform::RunOverMaps). Its result is for Problem.
  std::size_t Decode(std::string_view reference, std::string_view frame, char* output, std::size_t size) const noexcept;
  // What a result of Decode into `size` bytes says is wrong; empty when the frame decoded with its
  // checksum holding and filled output exactly.
  std::string Problem(std::size_t result, std::size_t size) const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::size_t setupResult_ = 0;
};

// Decodes a patch made with `reference` as its prefix into output, which must hold exactly the
// frame's content (DeltaDecoder). Returns the problem, empty when the frame decoded with its
// checksum holding and filled output exactly.
std::string DecodeDelta(std::string_view reference, std::string_view patch, char* output, std::size_t size);

}  // namespace vexmor
