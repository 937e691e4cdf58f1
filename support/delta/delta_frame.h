#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmor {

// What keeps a patch from being one complete zstd frame, with a content checksum, of a file of
// `size` bytes; empty when nothing does. Needs no reference: only the frame's own description is
// read.
std::string DeltaFrameProblem(std::string_view patch, std::int64_t size);

// Decodes a patch made with `reference` as its prefix into output, which must hold exactly the
// frame's content. Decoded in one piece, the frame needs no window buffer of its own: its matches
// read the reference and the output where they lie, so mapped files cost no memory. Returns the
// problem, empty when the frame decoded with its checksum holding and filled output exactly.
std::string DecodeDelta(std::string_view reference, std::string_view patch, char* output, std::size_t size);

}  // namespace vexmor
