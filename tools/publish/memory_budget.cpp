/*
 * Share's constructor waits on the budget's mutex and condition variable until its bytes fit; its
 * destructor returns them and wakes every waiter.
 */
#include "tools/publish/memory_budget.h"

namespace vexmor::publish {

MemoryBudget::Share::Share(MemoryBudget& budget, std::int64_t bytes) : budget_(budget), bytes_(bytes) {
  std::unique_lock lock(budget_.mutex_);
  // taken_ == 0 lets a share larger than the whole budget run alone.
  budget_.freed_.wait(lock, [&] { return budget_.taken_ == 0 || budget_.taken_ + bytes_ <= budget_.bytes_; });
  budget_.taken_ += bytes_;
}

MemoryBudget::Share::~Share() {
  {
    std::lock_guard lock(budget_.mutex_);
    budget_.taken_ -= bytes_;
  }
  budget_.freed_.notify_all();
}

}  // namespace vexmor::publish
