#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "patcher/patcher.h"

namespace vexmor::test {

// Answers the engine's questions from another thread, as the window would, and records them.
class QuestionAnswerer {
 public:
  struct Question {
    QuestionKind kind;
    std::wstring text;
  };
  using Policy = std::function<bool(const Question&)>;

  QuestionAnswerer(Patcher& patcher, Policy policy);
  ~QuestionAnswerer();
  std::vector<Question> Questions();

 private:
  Patcher& patcher_;
  Policy policy_;
  std::mutex mutex_;
  std::vector<Question> questions_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vexmor::test
