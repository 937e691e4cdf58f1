/*
 * Builds the texts that need values at run time: a list of failed files trimmed to a few names, a
 * disk shortfall in rounded-up megabytes, and the launcher update title from an integer version.
 */
#include "patcher/messages.h"

#include <cstdio>

#include "support/paths/text.h"

namespace vexmor {

std::wstring FormatFailureList(const std::vector<PatchEntry>& entries, std::wstring_view heading) {
  constexpr int kShown = 3;
  std::wstring text(heading);
  int failed = 0;
  for (const auto& entry : entries) {
    if (!entry.failed) continue;
    // The post-increment compares the count before this entry, so only the first kShown failures
    // add a line while failed still counts all of them: with 5 failures, 3 lines are written and
    // the tail says "... and 2 more."
    if (failed++ < kShown) {
      text += L"\n" + AnsiToWide(entry.path) + L" (Error: " + entry.errorText + L")";
    }
  }
  // With 1 failure, two empty lines follow it, so the text always has at least three lines after
  // the heading.
  for (int line = failed; line < kShown; ++line) text += L"\n";
  if (failed > kShown) text += L"\n\n... and " + std::to_wstring(failed - kShown) + L" more.";
  return text;
}

std::wstring FormatNotEnoughDiskSpace(std::int64_t missingBytes) {
  constexpr std::int64_t kBytesPerMegabyte = std::int64_t{1} << 20;  // the progress line's megabyte
  // Subtracting 1 before dividing rounds up: 1 byte gives 1, 1,048,576 gives 1, 1,048,577 gives 2;
  // zero or a negative count gives 0.
  const std::int64_t megabytes = missingBytes <= 0 ? 0 : (missingBytes - 1) / kBytesPerMegabyte + 1;
  return L"Not enough free disk space: " + std::to_wstring(megabytes) + L" MB more are needed.";
}

std::wstring FormatLauncherUpdateTitle(std::int32_t launcherVersion) {
  char number[32];
  // 123 gives "1.23", 200 gives "2.00"; 32 chars hold any 32-bit value divided by 100 with two
  // decimals.
  std::snprintf(number, sizeof number, "%.2f", launcherVersion / 100.0);
  return std::wstring(messages::kLauncherUpdateTitlePrefix) + AnsiToWide(number);
}

}  // namespace vexmor
