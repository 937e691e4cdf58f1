#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/system/file_map.h"

namespace vexmor::platform {

// An open file of the system, obtained from an Env, closed when it is destroyed. Its native
// handle stays inside the backend that opened it.
class File {
 public:
  File() = default;
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads up to `size` bytes from `offset`; fewer only at the end of the file. Safe to call from
  // several threads at once. The position of Write afterwards is unspecified (Windows moves it),
  // so a file is either read at offsets or written, not both at once. 0 at the end; nullopt when
  // the read failed.
  virtual std::optional<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t size) = 0;

  // Writes all `size` bytes at the current position; false on any error (a full disk included).
  virtual bool Write(const void* data, std::size_t size) = 0;

  // The current size in bytes; nullopt when the system cannot tell.
  virtual std::optional<std::int64_t> Size() = 0;

  // Makes what was written durable: on the disk, not only in the system's cache, so that it
  // survives a power loss. False when the system could not.
  virtual bool Flush() = 0;

  // Lets the system start writing what was written to the disk, without waiting for it, so that a
  // later flush finds it done. Only a hint: nothing is assured by it, and it cannot fail.
  // Windows: nothing, as it has no such hint.
  virtual void StartWriteback() = 0;

  // The file's first `size` bytes (at least one) as memory, for reading. Null when the file is
  // shorter, or they cannot be mapped (no address space left for them). Nothing may shorten the
  // file while it is mapped: reading a page that is gone ends the program (Linux: SIGBUS).
  virtual std::unique_ptr<FileMap> MapForReading(std::int64_t size) = 0;
  // Makes the file `size` bytes long (at least one), with the disk space for all of them taken,
  // and maps them for writing: what is stored there is the file's. Taking the space first means a
  // full disk fails here instead of under a write through the map. Null when the space cannot be
  // had or the bytes mapped. The map must be gone before the file is closed or renamed.
  virtual std::unique_ptr<FileMap> AllocateAndMap(std::int64_t size) = 0;
  // Closes the file now, reporting errors that some file systems hold back until then (data that
  // could not be written after all). Every later call fails.
  virtual bool Close() = 0;
};

}  // namespace vexmor::platform
