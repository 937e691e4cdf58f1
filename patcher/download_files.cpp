#include <optional>

#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "support/digest/sha256_stream.h"
#include "support/gunzip/concurrent_gunzip.h"
#include "support/gunzip/gunzip_file.h"
#include "support/paths/paths.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

// From this compressed size on, a file is expanded while it downloads, on a second thread; below
// it, a thread and a channel per file would cost more than the overlap gains.
constexpr std::int32_t kExpandWhileDownloadingBytes = 4 << 20;

}  // namespace

bool Patcher::DownloadFiles(const std::string& documentsBase, std::vector<PatchEntry>& entries,
                            const CheckCounts& check, DownloadCounts& counts) {
  fileCount = check.toDownload;
  bytesDone = 0;
  bytesTotal = check.bytesToDownload;
  fileIndex = 0;
  progressActive = true;
  stage = PatchStage::DownloadingFiles;  // the status text stays as the check left it
  counts = {};
  if (cancelRequested) return false;

  platform::Env& env = *config_.env;
  auto fail = [&](PatchEntry& entry, std::wstring_view text, bool local) {
    entry.failed = true;
    entry.errorText = text;
    ++counts.failures;
    if (local) ++counts.localFailures;
  };

  for (auto& entry : entries) {
    entry.failed = false;  // only failures of this phase stay marked
    if (entry.needsUpdate) {
      ++fileIndex;
      fileBytesDone = 0;
      fileBytesTotal = entry.compressedSize;
      SetCurrentFileName(AnsiToWide(entry.path));
      const std::string address = documentsBase + "/files/" + entry.path + ".gz";
      const auto target = LocalPathOf(config_.launcherFolder, entry.path);
      auto temporary = target;
      temporary += ".gz";
      // A folder that cannot be made shows as the file that cannot be created.
      CreateParentDirectories(target);

      // The signed list says how large the file is: a server sending more is not sending it. A size
      // the list does not give (0: missing, or beyond the 32-bit field) lets nothing arrive, as no
      // gzip file is empty; the list reader refuses sizes below 0.
      const std::int64_t bound = entry.compressedSize;
      // The digest is taken from the bytes as they are written, which spares reading the file back.
      // A large file is also expanded while it arrives; that expansion replaces the target only
      // once the digest of the whole download matched.
      Sha256Stream bodyDigest;
      std::optional<ConcurrentGunzip> expansion;
      if (entry.compressedSize >= kExpandWhileDownloadingBytes) {
        if (!expansion.emplace(env, target, entry.size).Started()) expansion.reset();
      }
      auto result = TransferResult::TransferFileError;  // no request is made without a file to write
      // Kept open until the file is done with: the expansion reads the very bytes whose digest was
      // taken, never a file found at the name later.
      const auto file = env.CreateForWriting(temporary);
      if (file) {
        result = http_.FetchToFile(address, *file, &cancelRequested, &fileBytesDone, &bytesDone, bound,
                                   [&](const char* data, std::size_t size) {
                                     bodyDigest.Update(data, size);
                                     if (expansion) expansion->Feed(data, size);
                                   });
      }
      const bool expanded = expansion && expansion->Finish();
      if (result != TransferResult::TransferOk) {
        fail(entry, messages::kDownloadUnsuccessful, result == TransferResult::TransferFileError);
      } else if (const auto digest = bodyDigest.FinishHex(); digest.size() != 64) {
        fail(entry, messages::kFailedToOpenForVerification, true);
      } else if (digest != entry.sha256) {
        fail(entry, messages::kVerificationFailed, false);  // the ".gz" stays for inspection
      } else if (expansion ? !(expanded && expansion->Commit()) : !GunzipFile(env, *file, target, entry.size)) {
        fail(entry, messages::kFailedToDecompress, true);
      } else {
        // The ".gz" is scratch: what was installed came from the stream or was read back from it
        // and checked against the gzip trailer's CRC and the listed size, so an error that the
        // file system held back until closing it changes nothing installed; it is not reported.
        file->Close();
        env.Remove(temporary);  // one left behind is overwritten by the next download of the file
      }
    }
    if (cancelRequested) return false;
  }
  return true;
}

}  // namespace vexmor
