/*
 * Implements SerialWorker with one mutex guarding the queue, busy_ and ending_, and one condition
 * variable signalled on each change.
 */
#include "patcher/serial_worker.h"

#include <system_error>

namespace vexmor {

SerialWorker::SerialWorker() {
  try {
    thread_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread: Post runs each task itself.
  }
}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::Post(std::function<void()> task) {
  // Without a thread the task runs inline before Post returns, so Drain finds nothing queued.
  if (!thread_.joinable()) return task();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void SerialWorker::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SerialWorker::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !tasks_.empty() || ending_; });
    // Tasks still queued when ending is set run first; the loop returns only once the queue is
    // empty.
    if (tasks_.empty()) return;  // ending, and nothing left to run
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // busy_ covers the task while the lock is released, so Drain cannot return between pop and
    // completion.
    busy_ = true;
    lock.unlock();
    task();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace vexmor
