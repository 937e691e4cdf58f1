#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string>

namespace vexmor::publish {

// What a gzip file expands to.
struct GzipContent {
  bool complete = false;  // one whole gzip member, its own CRC checked, nothing after it
  std::int64_t size = 0;
  std::uint32_t crc = 0;
};

GzipContent InspectGzip(const std::filesystem::path& gz);

// SHA-256 of what a gzip file that is one complete member expands to, as 64 lower-case hexadecimal
// digits; empty when it is not such a file.
std::string GzipContentSha256(const std::filesystem::path& gz);

enum class GzipExpansion { kDone, kTooLarge, kDamaged, kNotWritten };

// Expands a gzip file that is one complete member (as InspectGzip checks it) into content. Stops
// with kTooLarge as soon as the content would exceed limit bytes; content is then incomplete.
GzipExpansion ExpandGzipFile(const std::filesystem::path& gz, std::int64_t limit, std::string& content);

// Expands a gzip file that is one complete member into the file target, created or replaced,
// reading and writing a block at a time; then content describes what it wrote. Stops with kTooLarge
// as soon as the content would exceed limit bytes, and with kNotWritten when target cannot be written.
GzipExpansion ExpandGzipToFile(const std::filesystem::path& gz, std::int64_t limit,
                               const std::filesystem::path& target, GzipContent& content);

// Whether gz was written by this publisher (its fixed header) and expands to exactly the bytes of
// source; then crc and size describe them. Lets a rebuild keep a compressed file whose source did
// not change, whatever happened to the source's time stamps.
bool GzipHoldsFile(const std::filesystem::path& gz, const std::filesystem::path& source, std::uint32_t& crc,
                   std::int64_t& size);

}  // namespace vexmor::publish
