/*
 * Holds the state the worker and the UI share: texts and the release are copied in and out under
 * textMutex_, counters and flags are atomics, and a question is a handshake in which the worker
 * publishes it and polls until the UI answers. The constructor puts the launcher's user agent into
 * the transfer settings before both HTTP clients are built, removes a leftover launcher backup and
 * ties cancelRequested to the environment's retries; the destructor unties it.
 */
#include "patcher/patcher.h"

#include "support/patchinfo/scratch_names.h"

#include "patcher/messages.h"
#include "patcher/user_agent.h"

#include <chrono>
#include <thread>
#include <utility>

namespace vexmor {
namespace {

// Every request of the engine names the launcher, whoever configured it.
EngineConfig NamingTheLauncher(EngineConfig config) {
  config.transfer.userAgent = LauncherUserAgent();
  return config;
}

}  // namespace

// config_ is declared before http_ and newsHttp_, so it is initialised first and both clients are
// built from transfer settings that already carry the launcher's user agent.
Patcher::Patcher(EngineConfig config)
    : config_(NamingTheLauncher(std::move(config))),
      http_(config_.transfer),
      newsHttp_(config_.transfer),
      log_(*config_.env, config_.launcherFolder, config_.onLogLine),
      statusText_(messages::kInitializing) {
  // The previous launcher stays behind after a self-update; usually there is none, and a backup
  // still held by the old process is deleted at a later start, so a failure here is not an error.
  config_.env->Remove(config_.launcherFolder / kLauncherBackupName);
  // A cancel also ends the waits of a file operation retried while another program holds the file.
  config_.env->CancelRetriesWhen(&cancelRequested);
}

// The environment was given this flag's address, so it is detached before the member goes away.
Patcher::~Patcher() { config_.env->CancelRetriesWhen(nullptr); }

std::wstring Patcher::StatusText() const {
  std::lock_guard lock(textMutex_);
  return statusText_;
}

void Patcher::SetStatusText(std::wstring text) {
  // The callback runs before the lock is taken, so one that calls StatusText() does not block on
  // the non-recursive textMutex_.
  if (config_.onStatusText) config_.onStatusText(text);
  std::lock_guard lock(textMutex_);
  statusText_ = std::move(text);
}

std::wstring Patcher::LauncherUpdateTitle() const {
  std::lock_guard lock(textMutex_);
  return launcherUpdateTitle_;
}

void Patcher::SetLauncherUpdateTitle(std::wstring text) {
  std::lock_guard lock(textMutex_);
  launcherUpdateTitle_ = std::move(text);
}

std::wstring Patcher::CurrentFileName() const {
  std::lock_guard lock(textMutex_);
  return currentFileName_;
}

void Patcher::SetCurrentFileName(std::wstring text) {
  std::lock_guard lock(textMutex_);
  currentFileName_ = std::move(text);
}

std::wstring Patcher::NewsText() const {
  std::lock_guard lock(textMutex_);
  return newsText_;
}

void Patcher::SetNewsText(std::wstring text) {
  std::lock_guard lock(textMutex_);
  newsText_ = std::move(text);
}

std::wstring Patcher::QuestionText() const {
  std::lock_guard lock(textMutex_);
  return questionText_;
}

ReleaseInfo Patcher::Release() const {
  std::lock_guard lock(textMutex_);
  return release_;
}

void Patcher::SetRelease(ReleaseInfo release) {
  std::lock_guard lock(textMutex_);
  release_ = std::move(release);
}

void Patcher::SetStage(PatchStage newStage, std::wstring text) {
  SetStatusText(std::move(text));
  // The text is stored before the stage changes, so a reader that sees the new stage reads the new
  // text.
  stage.store(newStage);
}

void Patcher::Report(PatchStage outcome, std::wstring_view text) {
  progressActive = false;
  SetStage(outcome, std::wstring(text));
}

void Patcher::ResetStatus() {
  fileBytesDone = 0;
  fileBytesTotal = 0;
  fileIndex = 0;
  fileCount = 0;
  bytesDone = 0;
  bytesTotal = 0;
  {
    std::lock_guard lock(textMutex_);
    statusText_ = messages::kInitializing;
    launcherUpdateTitle_.clear();
    currentFileName_.clear();
    questionText_.clear();
    release_ = ReleaseInfo{};
  }
  stage = PatchStage::Idle;
  questionPending.store(false, std::memory_order_release);
  questionAnswer.store(false, std::memory_order_relaxed);
  progressActive = false;
  questionKind = QuestionKind::None;
}

bool Patcher::AskUser(std::wstring text, QuestionKind kind) {
  {
    std::lock_guard lock(textMutex_);
    questionText_ = std::move(text);
  }
  questionKind.store(kind, std::memory_order_relaxed);
  // The release store follows the text and kind, so a UI that reads questionPending with acquire
  // sees both; the wait polls every 100 ms, and only AnswerQuestion ends it.
  questionPending.store(true, std::memory_order_release);
  while (questionPending.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A relaxed load is enough: the acquire load that saw false pairs with AnswerQuestion's release,
  // which comes after its store of the answer.
  return questionAnswer.load(std::memory_order_relaxed);
}

void Patcher::AnswerQuestion(bool answer) {
  questionAnswer.store(answer, std::memory_order_relaxed);
  questionPending.store(false, std::memory_order_release);
}

}  // namespace vexmor
