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

// Runs work(context), which reads or writes files mapped through this layer, and tells whether it
// ran to its end. False when a mapped file shrank under it (another program truncated it): work is
// then left at that access, where the system would otherwise end the whole process. Because work is
// left mid-way, it must keep nothing that needs destroying while it touches the maps: plain values
// and calls into C code only. One thread's guard does not cover another's accesses.
bool RunOverMaps(void (*work)(void* context), void* context);

// The same for a callable, as RunOverMaps(work) with the same rule for its body.
template <typename Work>
bool RunOverMaps(Work& work) {
  return RunOverMaps([](void* context) { (*static_cast<Work*>(context))(); }, &work);
}

}  // namespace vexmor::platform
