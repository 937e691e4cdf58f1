#pragma once

#include <cstddef>

namespace vexmor::platform {

// Bytes of an open file seen as memory, until this is destroyed. The pages belong to the file, not
// to the process: a mapped file of gigabytes costs the process no memory of its own.
class FileMap {
 public:
  virtual ~FileMap() = default;
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 protected:
  FileMap(char* data, std::size_t size) : data_(data), size_(size) {}

 private:
  char* data_;
  std::size_t size_;
};

}  // namespace vexmor::platform
