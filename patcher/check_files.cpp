#include <optional>
#include <string>

#include "patcher/delta_choice.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "patcher/preserved_files.h"
#include "patcher/version_records.h"
#include "support/digest/crc32.h"
#include "support/digest/crc32_file.h"
#include "support/paths/paths.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

// Progress total of an item decided without reading it.
constexpr std::int64_t kDecidedItemSize = 100;

}  // namespace

bool Patcher::CheckFiles(std::vector<PatchEntry>& entries, CheckCounts& counts, std::int32_t lastAnnouncement,
                         std::int32_t announceVersion, const DeltaChoice& deltas) {
  fileIndex = 0;
  fileCount = static_cast<std::int32_t>(entries.size());
  bytesDone = 0;
  progressActive = true;
  SetStage(PatchStage::CheckingFiles, L"");
  counts = {};
  bool announcementPending = announceVersion > 0 && announceVersion > lastAnnouncement;
  if (cancelRequested) return false;

  const auto& folder = config_.launcherFolder;
  auto markForDownload = [&](PatchEntry& entry, std::int64_t replacedSize) {
    entry.needsUpdate = true;
    entry.replacedSize = replacedSize;
    ++counts.toDownload;
    counts.bytesToDownload += entry.delta ? entry.delta->patchSize : entry.compressedSize;
    fileBytesDone = kDecidedItemSize;
  };

  for (auto& entry : entries) {
    if (announcementPending && static_cast<double>(fileIndex) / static_cast<double>(fileCount) > 0.15) {
      announcementPending = false;
      // A page that cannot be opened, or a record that cannot be written, does not affect the check.
      const std::string link = Release().announceLink;
      config_.openLink(link);
      WriteLastAnnouncement(*config_.env, folder, announceVersion);
    }
    ++fileIndex;
    fileBytesDone = 0;
    fileBytesTotal = kDecidedItemSize;
    SetCurrentFileName(AnsiToWide(entry.path));

    // One open tells presence, kind, size and whether the file may be replaced.
    const platform::CheckedFile local = config_.env->OpenForChecking(LocalPathOf(folder, entry.path));
    if (local.kind == platform::FileKind::Missing || local.kind == platform::FileKind::NotRegular) {
      markForDownload(entry, 0);
    } else if (IsPreserved(entry.path)) {
      entry.needsUpdate = false;
    } else if (local.kind == platform::FileKind::CannotOpen) {
      entry.needsUpdate = false;
      entry.failed = true;
      entry.errorText = messages::kFailedToOpenForChecking;
      ++counts.notOpened;
    } else if (local.kind == platform::FileKind::Unknown) {
      entry.needsUpdate = false;  // attributes that cannot be read: left alone, like a read-only file
    } else {
      // A copy of another size than the listed one is read only when a patch may start from it.
      const bool listedSize = local.size == static_cast<std::int64_t>(entry.size);
      std::optional<std::string> crc;
      if (listedSize || (local.replaceable && deltas.StartsFrom(entry, local.size))) {
        fileBytesTotal = local.size;
        const auto value = Crc32OfFile(*local.file, local.size, [this, listedSize](std::int64_t length) {
          fileBytesDone += length;
          if (listedSize) bytesDone += length;  // the check's total counts the listed sizes only
        });
        if (value) crc = Crc32Hex(*value);
      }
      if (listedSize && crc == entry.crc) {
        entry.needsUpdate = false;
      } else if (local.replaceable) {
        entry.delta = crc ? deltas.For(entry, local.size, *crc) : nullptr;
        markForDownload(entry, local.size);
      } else {
        // Read-only files are never replaced, nor reported to the player; the log tells support.
        entry.needsUpdate = false;
        if (++counts.keptReadOnly <= kFailuresNamedInTheLog) {
          log_.Add("file " + entry.path + ": read-only: left as it is; its size or CRC-32 differs from the list");
        }
      }
    }
    if (cancelRequested) return false;  // between entries only: a large file is read to its end
  }
  return true;
}

}  // namespace vexmor
