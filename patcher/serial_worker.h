#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexmor {

// Runs tasks one after another, in the order they were posted, on a thread of its own, so that
// the thread posting them goes on meanwhile. Where no thread can be had, a task runs at once on
// the thread posting it.
class SerialWorker {
 public:
  SerialWorker();
  // Runs what is still queued, then ends the thread.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void Post(std::function<void()> task);
  // Waits until every task posted so far has run.
  void Drain();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace vexmor
