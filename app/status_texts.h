#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/patch_stage.h"
#include "support/http/transfer_speed.h"

namespace vexmor {

inline constexpr std::size_t kNameTailChars = 25;
inline constexpr std::wstring_view kLauncherExeName = L"Vexmor.exe";

// Samples the speed shown in `stage`, in MB/s (1048576 bytes): the growth of the phase's count,
// which every transfer of the download adds to (patches included) and which counts the bytes read
// while files are checked; the launcher's own download moves only its file's count.
double SampleSpeedMBps(TransferSpeed& speed, std::int64_t nowMs, PatchStage stage, std::int64_t fileBytesDone,
                       std::int64_t bytesDone);

// The item's last path component, or "..." and its last 25 characters when it is longer.
std::wstring ItemName(std::wstring_view currentFileName);

// Head of the current item's label for the stage; `previousHead` stands for other stages.
std::wstring ItemHead(PatchStage stage, std::wstring_view currentFileName, std::wstring_view previousHead);

// " (%.2f MB/s)".
std::wstring SpeedText(double speedMBps);

// "File i of n (a of b MB, t minutes remaining)", the minutes at the speed shown; 0 while no
// speed is known.
std::wstring PhaseLabel(std::int32_t fileIndex, std::int32_t fileCount, std::int64_t bytesDone,
                        std::int64_t bytesTotal, double speedMBps);

// Wall-clock milliseconds since the epoch, as the speed samples are taken.
std::int64_t WallClockMs();

}  // namespace vexmor
