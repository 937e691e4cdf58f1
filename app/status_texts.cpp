/*
 * Turns the patcher's counters into the progress display's texts. SampleSpeedMBps feeds a
 * TransferSpeed with the count that fits the stage and returns MB/s. That speed then goes to
 * SpeedText for the item bar and to PhaseLabel for the minutes remaining. ItemHead shortens file
 * names through ItemName, and WallClockMs gives the times the samples are taken at.
 */
#include "app/status_texts.h"

#include <chrono>
#include <cstdio>

#include "support/paths/paths.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// While the launcher updates itself, only its own file's count moves, so that count is used; every
// other stage uses the count for the whole phase.
std::int64_t SpeedCount(PatchStage stage, std::int64_t fileBytesDone, std::int64_t bytesDone) {
  return stage == PatchStage::UpdatingLauncher ? fileBytesDone : bytesDone;
}

}  // namespace

double SampleSpeedMBps(TransferSpeed& speed, std::int64_t nowMs, PatchStage stage, std::int64_t fileBytesDone,
                       std::int64_t bytesDone) {
  // The stage goes along with each sample as an int.
  speed.Sample(nowMs, SpeedCount(stage, fileBytesDone, bytesDone), static_cast<int>(stage));
  return speed.BytesPerSecond() / kBytesPerMegabyte;
}

std::wstring ItemName(std::wstring_view currentFileName) {
  std::wstring name = FileNameOf(currentFileName);
  // For example, a 30-character name keeps its last 25 characters and becomes 28 characters with
  // the "..."; a name of exactly 25 characters stays whole.
  if (name.size() > kNameTailChars) name = L"..." + name.substr(name.size() - kNameTailChars);
  return name;
}

std::wstring ItemHead(PatchStage stage, std::wstring_view currentFileName, std::wstring_view previousHead) {
  switch (stage) {
    case PatchStage::UpdatingLauncher:
      return L"Downloading: " + std::wstring(kLauncherExeName);
    case PatchStage::CheckingFiles:
      return L"Checking: " + ItemName(currentFileName);
    case PatchStage::DownloadingFiles:
      return L"Updating: " + ItemName(currentFileName);
    default:
      // The stages without an item keep the head that was shown last.
      return std::wstring(previousHead);
  }
}

std::wstring SpeedText(double speedMBps) {
  char text[255];
  // A speed of 1.5 gives " (1.50 MB/s)".
  std::snprintf(text, sizeof text, " (%.2f MB/s)", speedMBps);
  return AnsiToWide(text);
}

std::wstring PhaseLabel(std::int32_t fileIndex, std::int32_t fileCount, std::int64_t bytesDone,
                        std::int64_t bytesTotal, double speedMBps) {
  // Whole megabytes, rounded down: 3,000,000 bytes shows as 2 MB.
  const auto doneMB = static_cast<std::uint64_t>(static_cast<double>(bytesDone) / kBytesPerMegabyte);
  const auto totalMB = static_cast<std::uint64_t>(static_cast<double>(bytesTotal) / kBytesPerMegabyte);
  // A phase whose bytes are all done can show more done than total MB; the difference then wraps
  // like the unsigned figure it is, so clamp it to 0 rather than show an absurd number of minutes.
  const std::uint64_t leftMB = totalMB > doneMB ? totalMB - doneMB : 0;
  // For example, 600 MB left at 5 MB/s is 120 s, so 2 minutes. Fractions are dropped, so less than
  // a minute left shows 0. A speed of zero or below also gives 0.
  const auto minutes =
      speedMBps > 0 ? static_cast<std::uint64_t>(static_cast<double>(leftMB) / speedMBps / 60.0) : std::uint64_t{0};
  const std::wstring timeText = minutes == 1 ? L"1 minute remaining)" : std::to_wstring(minutes) + L" minutes remaining)";
  return L"File " + std::to_wstring(fileIndex) + L" of " + std::to_wstring(fileCount) + L" (" +
         std::to_wstring(doneMB) + L" of " + std::to_wstring(totalMB) + L" MB, " + timeText;
}

std::int64_t WallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vexmor
