#include "patcher/run_log.h"

#include <optional>
#include <utility>

#include "support/patchinfo/scratch_names.h"
#include "support/release/utc_time.h"

namespace vexmor {

std::string FormatLogLine(std::chrono::sys_seconds time, std::string_view text) {
  std::string line = FormatUtcTime(time);
  line += ' ';
  const std::size_t room = kLogLineMaxBytes - line.size() - 1;
  if (text.size() > room) {
    // Cut before a UTF-8 continuation byte, so that the line stays valid text.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  line += '\n';
  return line;
}

RunLog::RunLog(platform::Env& env, const std::filesystem::path& folder, std::function<void(const std::string&)> echo)
    : env_(env),
      path_(folder / kLauncherLogName),
      earlierPath_(folder / kLauncherEarlierLogName),
      echo_(std::move(echo)) {}

void RunLog::Add(std::string_view text) { Write(text, false); }

void RunLog::AddRunStart(std::string_view text) { Write(text, true); }

void RunLog::Write(std::string_view text, bool runStart) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string line = FormatLogLine(now, text);
  const std::lock_guard lock(mutex_);
  if (runStart) runStart_ = text;
  if (echo_) echo_(line);
  bool started = false;
  if (!MakeRoomFor(line.size(), started)) return;
  std::string lines = started && !runStart && !runStart_.empty() ? FormatLogLine(now, runStart_) + line : line;
  if (file_->Write(lines.data(), lines.size())) {
    size_ += static_cast<std::int64_t>(lines.size());
  } else {
    file_.reset();  // opened anew for the next line, which finds the size the failed write left
  }
}

bool RunLog::MakeRoomFor(std::size_t line, bool& started) {
  const auto open = [this] {
    file_ = env_.OpenOwnFileForAppending(path_);
    const auto size = file_ ? file_->Size() : std::nullopt;
    if (!size) file_.reset();
    size_ = size.value_or(0);
    return file_ != nullptr;
  };
  if (!file_ && !open()) return false;
  if (size_ + static_cast<std::int64_t>(line) <= kLogBoundBytes) return true;
  // Full: it becomes the earlier log, replacing the one before. Where it cannot be moved it goes,
  // rather than growing past the bound. Two lines of at most kLogLineMaxBytes fit a new log.
  file_.reset();
  env_.Remove(earlierPath_);
  if (!env_.RenameNoReplace(path_, earlierPath_)) env_.Remove(path_);
  started = true;
  return open() && size_ + static_cast<std::int64_t>(line) <= kLogBoundBytes;
}

}  // namespace vexmor
