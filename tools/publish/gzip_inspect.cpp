/*
 * Reads gzip files and checks that each is a single complete member. ExpandGzip streams the member
 * through zlib one block at a time and gives each output block to a callback, which may stop it.
 * The public functions differ only in that callback: it counts CRC and size, hashes, collects into
 * a string, writes to a file under a limit, or compares against a source file. Each call holds two
 * buffers of kBlockBytes, plus what its callback keeps; ExpandGzipFile keeps up to limit bytes.
 */
#include "tools/publish/gzip_inspect.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "tools/publish/file_io.h"
#include "tools/publish/gzip_chunks.h"

namespace vexmor::publish {
namespace {

// This is the size of both the input and output buffers, so no block given to a callback is
// larger.
constexpr std::size_t kBlockBytes = 256 * 1024;
// In zlib, 15 is the largest window, and adding 16 makes inflate accept only a gzip header and
// trailer.
constexpr int kGzipWindowBits = 16 + 15;

// Once held by the unique_ptr below, the stream is ended on every return after a successful init.
struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// Expands one gzip member, handing each block of output to onBlock, which may stop the expansion
// by returning false. True when the member was complete, its CRC held and nothing followed it.
bool ExpandGzip(std::FILE* gz, const std::function<bool(std::string_view)>& onBlock) {
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
  const std::unique_ptr<z_stream, InflateEnd> owner(&stream);
  std::vector<char> in(kBlockBytes);
  std::vector<char> out(kBlockBytes);
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    // New input is read only after zlib has used up the last read; otherwise the remaining bytes
    // are fed again.
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(std::fread(in.data(), 1, in.size(), gz));
      stream.next_in = reinterpret_cast<Bytef*>(in.data());
      // A read of zero before the stream ends means the file stopped early or could not be read.
      if (stream.avail_in == 0) return false;  // truncated or unreadable
    }
    // The same output buffer is reused every round, so a callback must copy what it keeps before
    // returning.
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    result = inflate(&stream, Z_NO_FLUSH);
    // Any other result, including the data error for a trailer whose CRC or length does not match,
    // counts as damaged.
    if (result != Z_OK && result != Z_STREAM_END) return false;
    if (!onBlock({out.data(), out.size() - stream.avail_out})) return false;
  }
  // After the member ends, input left in the buffer or one more byte in the file means something
  // follows it, for example a second member.
  return stream.avail_in == 0 && std::fgetc(gz) == EOF && !std::ferror(gz);
}

}  // namespace

GzipContent InspectGzip(const std::filesystem::path& gz) {
  GzipContent content;
  const FileHandle file = OpenFile(gz, "rb");
  // A file that cannot be opened gives complete false, size 0 and crc 0.
  if (!file) return content;
  // Each block's CRC is chained onto the running value, starting from the default 0.
  content.complete = ExpandGzip(file.get(), [&](std::string_view block) {
    content.crc = Crc32(content.crc, block.data(), block.size());
    content.size += static_cast<std::int64_t>(block.size());
    return true;
  });
  return content;
}

std::string GzipContentSha256(const std::filesystem::path& gz) {
  const FileHandle file = OpenFile(gz, "rb");
  if (!file) return {};
  Sha256Stream digest;
  const bool complete = ExpandGzip(file.get(), [&](std::string_view block) {
    digest.Update(block.data(), block.size());
    return true;
  });
  // An incomplete or unreadable member gives an empty string rather than a partial digest.
  return complete ? digest.FinishHex() : std::string();
}

GzipExpansion ExpandGzipFile(const std::filesystem::path& gz, std::int64_t limit, std::string& content) {
  content.clear();
  const FileHandle file = OpenFile(gz, "rb");
  if (!file) return GzipExpansion::kDamaged;
  bool tooLarge = false;
  const bool complete = ExpandGzip(file.get(), [&](std::string_view block) {
    // The test comes before appending, so content stays within limit. With limit 100, content at
    // 80 and a 30-byte block, 110 > 100 stops it with 80 bytes kept.
    tooLarge = static_cast<std::int64_t>(content.size() + block.size()) > limit;
    if (!tooLarge) content.append(block);
    return !tooLarge;
  });
  // Stopping also makes ExpandGzip return false, so tooLarge must be tested before complete.
  if (tooLarge) return GzipExpansion::kTooLarge;
  return complete ? GzipExpansion::kDone : GzipExpansion::kDamaged;
}

GzipExpansion ExpandGzipToFile(const std::filesystem::path& gz, std::int64_t limit,
                               const std::filesystem::path& target, GzipContent& content) {
  content = {};
  const FileHandle file = OpenFile(gz, "rb");
  if (!file) return GzipExpansion::kDamaged;
  // target is opened only after gz opens, so a missing gz leaves target untouched; once opened, it
  // is emptied before anything is expanded.
  FileHandle output = OpenFile(target, "wb");
  if (!output) return GzipExpansion::kNotWritten;
  bool tooLarge = false;
  bool written = true;
  content.complete = ExpandGzip(file.get(), [&](std::string_view block) {
    tooLarge = content.size + static_cast<std::int64_t>(block.size()) > limit;
    // A block over the limit is not written, yet it is still added to crc and size below.
    written = !tooLarge && std::fwrite(block.data(), 1, block.size(), output.get()) == block.size();
    content.crc = Crc32(content.crc, block.data(), block.size());
    content.size += static_cast<std::int64_t>(block.size());
    return written;
  });
  // The file is closed even after a failure, and a failed close also counts as not written.
  // tooLarge is tested first because it also clears written.
  written = CloseWritten(std::move(output)) && written;
  if (tooLarge) return GzipExpansion::kTooLarge;
  if (!written) return GzipExpansion::kNotWritten;
  return content.complete ? GzipExpansion::kDone : GzipExpansion::kDamaged;
}

bool GzipHoldsFile(const std::filesystem::path& gz, const std::filesystem::path& source, std::uint32_t& crc,
                   std::int64_t& size) {
  const FileHandle packed = OpenFile(gz, "rb");
  const FileHandle original = OpenFile(source, "rb");
  if (!packed || !original) return false;
  // Only a file that starts with the publisher's fixed header bytes is accepted.
  const std::string_view header = GzipHeader();
  std::vector<char> start(header.size());
  if (std::fread(start.data(), 1, start.size(), packed.get()) != start.size() ||
      std::string_view(start.data(), start.size()) != header) {
    return false;
  }
  // The header bytes were consumed by the check, so the file is rewound for ExpandGzip to read
  // from its start.
  std::rewind(packed.get());
  std::vector<char> expected(kBlockBytes);
  crc = 0;
  size = 0;
  const bool same = ExpandGzip(packed.get(), [&](std::string_view block) {
    // expected is kBlockBytes long, which is enough because no block is larger than the output
    // buffer.
    if (std::fread(expected.data(), 1, block.size(), original.get()) != block.size() ||
        std::memcmp(expected.data(), block.data(), block.size()) != 0) {
      return false;
    }
    crc = Crc32(crc, block.data(), block.size());
    size += static_cast<std::int64_t>(block.size());
    return true;
  });
  // The source must end exactly where the expansion ends; a longer source fails here.
  return same && std::fgetc(original.get()) == EOF && !std::ferror(original.get());
}

}  // namespace vexmor::publish
