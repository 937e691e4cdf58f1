/*
 * Starts the threads in the constructor. Each thread loops in Work, taking tasks from a shared
 * deque under the mutex and sleeping on the condition variable while the deque is empty. The
 * destructor sets stopping_, wakes every thread and joins them; tasks queued before then still
 * run, because a worker exits only once the deque is empty.
 */
#include "tools/publish/worker_pool.h"

#include <algorithm>

namespace vexmor::publish {

WorkerPool::WorkerPool(std::size_t count) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, count); ++i) threads_.emplace_back([this] { Work(); });
}

// hardware_concurrency may report 0; one thread is the floor.
std::size_t WorkerPool::DefaultSize() { return std::max(1u, std::thread::hardware_concurrency()); }

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The queue is drained before a worker leaves, even while stopping.
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs outside the lock, so other workers keep taking tasks meanwhile.
    task();
  }
}

}  // namespace vexmor::publish
