#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/atomic_file.h"
#include "support/gunzip/byte_source.h"
#include "support/gunzip/inflater.h"

namespace vexmor {

// The compressed input is read in pieces of at most this size.
inline constexpr std::size_t kGunzipInputBufferBytes = 1 << 20;

// Expands everything readable from input (a file or a channel from the download) into output,
// without committing it, reading pieces of inputBufferBytes. Input that is not gzip is copied as
// it is; members follow one another; anything else after a member is ignored. False when the
// deflate data is damaged or ends early, input cannot be read, output cannot be written, or the
// output is not exactly expectedSize bytes: it stops as soon as it would grow past that size, so
// a small input expanding without end never fills the disk. makeInflater gives the inflater
// (the build's choice unless a test picks one).
bool ExpandInto(ByteSource& input, std::size_t inputBufferBytes, platform::AtomicFileWriter& output,
                std::int64_t expectedSize, InflaterMaker makeInflater = &MakeInflater);

}  // namespace vexmor
