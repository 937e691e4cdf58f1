#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/file.h"

namespace vexmor {

// Shown each piece of a body as it arrives.
using BodyObserver = std::function<void(const char* data, std::size_t size)>;

// Where a transfer puts the body it receives.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Takes the next piece, in order; false ends the transfer as failed.
  virtual bool Take(const char* data, std::size_t size) = 0;
  // After the transfer, whatever its end: false when bytes taken could not be kept after all.
  virtual bool Finish() = 0;
  // Why the file system refused to keep a piece (a full disk, a quota), in the system's own words;
  // empty while it has not.
  virtual std::string Refusal() const { return {}; }
};

// Writes a body to an open file at its current position, collecting the pieces libcurl delivers
// (16 KiB at most) into fewer, larger writes; a small file is written once, at the end. The
// observer, when given, is shown every piece as it is taken.
class FileBody final : public BodySink {
 public:
  FileBody(platform::File& file, BodyObserver onBody = {});

  bool Take(const char* data, std::size_t size) override;
  // Writes what is collected; the file keeps what arrived also after a failed transfer.
  bool Finish() override;
  std::string Refusal() const override { return refusal_; }

 private:
  // Writes to the file, keeping the system's text of a failure.
  bool Write(const char* data, std::size_t size);

  platform::File& file_;
  BodyObserver onBody_;
  const std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
  std::string refusal_;
};

// Keeps a body in memory, for a file small enough to be verified and expanded from there.
class MemoryBody final : public BodySink {
 public:
  // expectedSize is reserved at once: a body of that size never moves.
  explicit MemoryBody(std::size_t expectedSize) { bytes_.reserve(expectedSize); }

  bool Take(const char* data, std::size_t size) override {
    bytes_.append(data, size);
    return true;
  }
  bool Finish() override { return true; }

  const std::string& Bytes() const { return bytes_; }
  // Gives the memory back once the body is done with.
  void Release() { std::string().swap(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace vexmor
