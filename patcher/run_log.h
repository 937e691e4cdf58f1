#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/system/env.h"

namespace vexmor {

// The log never grows past this: a line that would pass it starts a new log, and the full one
// becomes the earlier log, of which one is kept.
inline constexpr std::int64_t kLogBoundBytes = std::int64_t{1} << 20;
// A longer line is cut here, so that no one line can fill the log.
inline constexpr std::size_t kLogLineMaxBytes = 2048;

// One line of the log: the UTC time ("2026-12-13T15:21:20Z"), a space, the text and a newline. A
// control character in the text (a server's text may hold any) becomes a space, so that no text
// can make a line of its own.
std::string FormatLogLine(std::chrono::sys_seconds time, std::string_view text);

// The launcher's log, "Launcher.log" beside "Launcher.ini": a line for each event that explains a
// run (the addresses tried and how each ended, the files that failed and why, patches, the
// self-update, the outcome), so that a player can send support the answer to "why did it fail".
// Opened through the Env as the launcher's own file: never through a link. Safe to use from
// several threads; each line is written whole, at the end of the file.
class RunLog {
 public:
  // `echo`, when given, is shown every line as it is written, on the writing thread.
  RunLog(platform::Env& env, const std::filesystem::path& folder,
         std::function<void(const std::string&)> echo = {});

  // A line that cannot be written is lost without a word: the log never changes the run.
  void Add(std::string_view text);

  // Adds the line that begins a run. A log begun while the run goes on (the full one having become
  // the earlier log) begins with it again, so that every log says which run its lines belong to.
  void AddRunStart(std::string_view text);

 private:
  void Write(std::string_view text, bool runStart);
  // Opens the log when it is not open, starting a new one when `line` would take it past the bound.
  // True when the line fits; *started tells whether a new log was begun.
  bool MakeRoomFor(std::size_t line, bool& started);

  platform::Env& env_;
  const std::filesystem::path path_;
  const std::filesystem::path earlierPath_;
  const std::function<void(const std::string&)> echo_;
  std::mutex mutex_;
  std::unique_ptr<platform::File> file_;
  std::int64_t size_ = 0;
  std::string runStart_;  // the text of the current run's first line
};

}  // namespace vexmor
