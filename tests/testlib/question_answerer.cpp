/*
 * Polls the patcher on a background thread every 5 ms. When a question is pending, it records the
 * kind and text under the mutex, then answers with the policy's verdict. The destructor raises
 * stop_ and joins, so the policy is never called after it returns.
 */
#include "tests/testlib/question_answerer.h"

#include <chrono>

namespace vexmor::test {

QuestionAnswerer::QuestionAnswerer(Patcher& patcher, Policy policy)
    : patcher_(patcher), policy_(std::move(policy)), thread_([this] {
        while (!stop_) {
          if (patcher_.questionPending.load(std::memory_order_acquire)) {
            Question question{patcher_.questionKind.load(), patcher_.QuestionText()};
            {
              std::lock_guard lock(mutex_);
              questions_.push_back(question);
            }
            patcher_.AnswerQuestion(policy_(question));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }) {}

QuestionAnswerer::~QuestionAnswerer() {
  stop_ = true;
  thread_.join();
}

std::vector<QuestionAnswerer::Question> QuestionAnswerer::Questions() {
  std::lock_guard lock(mutex_);
  return questions_;
}

}  // namespace vexmor::test
