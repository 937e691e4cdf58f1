#include "app/headless_mode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/status_texts.h"
#include "patcher/download_rate.h"
#include "patcher/network_proxy.h"
#include "patcher/patcher.h"
#include "platform/system/console.h"
#include "platform/system/shell.h"
#include "support/paths/text.h"
#include "support/process/game_processes.h"

namespace vexmor {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kNoWait = std::chrono::milliseconds(0);
constexpr const char* kFolderWaitText = "Another launcher is running in this folder: waiting up to a minute for it to end...";
constexpr const char* kFolderBusyText = "Another launcher is still running in this folder.";
constexpr std::int64_t kPlainProgressIntervalMs = 1000;

std::atomic<Patcher*> gPatcher{nullptr};
std::atomic<int> gInterrupts{0};

// First Ctrl-C: ask the run to stop; second: leave at once.
void Interrupt() {
  if (gInterrupts.fetch_add(1) > 0) platform::EndProcessNow(platform::kInterruptedStatus);
  if (Patcher* patcher = gPatcher.load()) patcher->cancelRequested = true;
}

// The two choices of each question, as the window labels them: the first answers true.
std::pair<const char*, const char*> Choices(QuestionKind kind) {
  return kind == QuestionKind::CloseGame ? std::pair{"CONFIRM", "CANCEL"} : std::pair{"Continue anyways", "Try again"};
}

bool Answer(QuestionKind kind, HeadlessAnswers answers, bool interactive) {
  if (answers == HeadlessAnswers::Yes) return true;
  if (answers == HeadlessAnswers::No) return false;
  // Nobody to ask: keep the game running, and accept files that could not be checked or updated.
  if (!interactive) return kind == QuestionKind::FailedFiles;
  const auto [yes, no] = Choices(kind);
  for (;;) {
    std::cout << "[y] " << yes << "  [n] " << no << "? " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return kind == QuestionKind::FailedFiles;
    if (line == "y" || line == "Y") return true;
    if (line == "n" || line == "N") return false;
  }
}

// A status text (standard output) or a line of the log (standard error, with --verbose).
struct Output {
  bool logLine = false;
  std::string text;  // UTF-8; a log line ends in its newline
};

// What the engine's threads hand over, in the order they did, so that none is missed between two
// looks and each is printed after what happened before it.
class Outputs {
 public:
  void Add(Output output) {
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
  }
  std::vector<Output> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(outputs_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Output> outputs_;
};

// Prints what the window's status line and progress bars would show.
class StatusPrinter {
 public:
  explicit StatusPrinter(bool terminal) : terminal_(terminal) {}

  void Show(const Patcher& patcher, Outputs& outputs) {
    ShowOutputs(outputs);
    if (!patcher.StatusText().empty()) return;
    statusLine_.clear();
    const auto stage = patcher.stage.load();
    const std::int64_t fileDone = patcher.fileBytesDone;
    const std::int64_t bytesDone = patcher.bytesDone;
    const double speedMBps = SampleSpeedMBps(speed_, WallClockMs(), stage, fileDone, bytesDone);
    if (fileDone != itemValue_) {
      itemValue_ = fileDone;
      head_ = ItemHead(stage, patcher.CurrentFileName(), head_);
    }
    std::wstring line = head_ + SpeedText(speedMBps);
    if (stage == PatchStage::UpdatingLauncher) {
      line = patcher.LauncherUpdateTitle() + L": " + line;
    } else {
      line += L"  " + PhaseLabel(patcher.fileIndex, patcher.fileCount, bytesDone, patcher.bytesTotal, speedMBps);
    }
    PrintProgress(WideToUtf8(line));
  }

  // The status texts set and the log's lines written since the last look, in the order they came:
  // each text on its own line of standard output, each log line on standard error, apart from the
  // progress line.
  void ShowOutputs(Outputs& outputs) {
    for (const auto& output : outputs.Take()) {
      if (output.logLine) {
        EndProgressLine();
        std::cerr << output.text << std::flush;
        continue;
      }
      if (output.text.empty() || output.text == statusLine_) continue;
      EndProgressLine();
      statusLine_ = output.text;
      std::cout << output.text << '\n' << std::flush;
    }
  }

  void EndProgressLine() {
    if (terminal_ && progressShown_) std::cout << '\n';
    progressShown_ = false;
  }

 private:
  void PrintProgress(const std::string& line) {
    if (terminal_) {
      std::cout << "\r\033[K" << line << std::flush;  // redrawn in place
      progressShown_ = true;
      return;
    }
    const std::int64_t now = WallClockMs();
    if (line == lastPlainLine_ || now - lastPlainMs_ < kPlainProgressIntervalMs) return;
    lastPlainLine_ = line;
    lastPlainMs_ = now;
    std::cout << line << '\n' << std::flush;
  }

  bool terminal_;
  bool progressShown_ = false;
  std::string statusLine_;
  std::wstring head_;
  std::int64_t itemValue_ = -1;
  TransferSpeed speed_;
  std::string lastPlainLine_;
  std::int64_t lastPlainMs_ = 0;
};

// Prints the question the run asks, answers it and prints the answer.
void HandleQuestion(Patcher& patcher, StatusPrinter& printer, HeadlessAnswers answers, bool interactive) {
  printer.EndProgressLine();
  const auto kind = patcher.questionKind.load();
  std::cout << WideToUtf8(patcher.QuestionText()) << '\n';
  const bool answer = Answer(kind, answers, interactive);
  std::cout << "-> " << (answer ? Choices(kind).first : Choices(kind).second) << '\n' << std::flush;
  if (kind == QuestionKind::CloseGame && answer) CloseGameProcesses(*patcher.Config().env, patcher.Config().launcherFolder);
  patcher.AnswerQuestion(answer);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options, const std::optional<std::string>& proxy, EngineConfig config,
                Arrival arrival) {
  // A launcher handed the folder waits for it silently: the old one lets go of it at once.
  std::optional<FolderLock> folderLock = FolderLock::Take(*config.env, config.launcherFolder, arrival,
                                                    arrival == Arrival::HandedOver ? kFolderWait : kNoWait);
  if (!folderLock) {
    std::cout << kFolderWaitText << '\n' << std::flush;
    folderLock = FolderLock::Take(*config.env, config.launcherFolder, arrival, kFolderWait);
  }
  if (!folderLock) {
    std::cout << kFolderBusyText << '\n' << std::flush;
    return kFolderBusyStatus;
  }
  if (!folderLock->Failure().empty()) {
    std::cerr << "vexmor-launcher: the folder cannot be locked (" << folderLock->Failure() << "); running all the same\n";
  }

  const bool interactive =
      platform::IsTerminal(platform::StandardStream::Input) && platform::IsTerminal(platform::StandardStream::Output);
  config.repeatAfterFilesNotChecked = interactive && options.answers == HeadlessAnswers::Ask;
  ApplyDownloadLimit(config, options.limitRateKiBps);
  ApplyProxy(config, proxy);

  Outputs outputs;
  config.onStatusText = [&outputs](const std::wstring& text) { outputs.Add({false, WideToUtf8(text)}); };
  if (options.verbose) config.onLogLine = [&outputs](const std::string& line) { outputs.Add({true, line}); };

  // A new launcher installed by the run takes over this one's output and its task: it is run with
  // the same options, waited for, and its status becomes this program's.
  std::mutex output;
  bool handedOver = false;
  StatusPrinter printer(platform::IsTerminal(platform::StandardStream::Output));
  config.relaunchArguments = {"-multiwindow", kHandOverArgument};
  for (auto& argument : HeadlessArguments(options)) config.relaunchArguments.push_back(std::move(argument));
  for (auto& argument : ProxyArguments(proxy)) config.relaunchArguments.push_back(std::move(argument));
  config.startNewLauncher = [&](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    {
      std::lock_guard lock(output);
      printer.ShowOutputs(outputs);
      printer.EndProgressLine();
      std::cout << std::flush;
      handedOver = true;
    }
    // The new launcher takes the folder while this one waits for it.
    std::atomic<bool> ended{false};
    std::thread handing;
    try {
      handing = std::thread([&] { folderLock->HandOver(ended, kFolderWait); });
    } catch (const std::system_error&) {
      std::lock_guard lock(output);
      handedOver = false;
      return std::optional<int>();  // without a hand-over the new launcher could not have the folder
    }
    const std::optional<int> status = platform::RunProgram(program, arguments);
    ended = true;
    handing.join();
    if (!status) {
      std::lock_guard lock(output);
      handedOver = false;
    }
    return status;
  };

  Patcher patcher(std::move(config));
  gPatcher = &patcher;
  platform::OnInterrupt(Interrupt);

  patcher.repairRequested = options.repair;
  // The worker signals its end, so the program ends with the run rather than at the next look.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  std::thread worker([&] {
    patcher.Run();
    {
      std::lock_guard lock(doneMutex);
      done = true;
    }
    doneSignal.notify_one();
  });

  for (;;) {
    {
      std::lock_guard lock(output);
      if (!handedOver) {
        // A question is printed after everything that came before it was asked.
        const bool asked = patcher.questionPending.load(std::memory_order_acquire);
        printer.ShowOutputs(outputs);
        if (asked) HandleQuestion(patcher, printer, options.answers, interactive);
        printer.Show(patcher, outputs);
      }
    }
    std::unique_lock lock(doneMutex);
    if (doneSignal.wait_for(lock, kPollInterval, [&] { return done; })) break;
  }
  worker.join();
  printer.Show(patcher, outputs);
  printer.EndProgressLine();
  gPatcher = nullptr;

  const auto stage = patcher.stage.load();
  return stage == PatchStage::Finished ? 0 : static_cast<int>(stage);
}

}  // namespace vexmor
