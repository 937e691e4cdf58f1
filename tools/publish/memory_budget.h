#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexmor::publish {

// The memory the patches being made at once may take together. A task takes what it needs before
// it loads anything and gives it back when done; it waits while others hold too much. A task that
// needs more than the whole budget runs alone, so that every task runs.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::int64_t bytes) : bytes_(bytes) {}

  // Holds `bytes` of the budget until destroyed.
  class Share {
   public:
    Share(MemoryBudget& budget, std::int64_t bytes);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

   private:
    MemoryBudget& budget_;
    std::int64_t bytes_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  const std::int64_t bytes_;
  std::int64_t taken_ = 0;
};

}  // namespace vexmor::publish
