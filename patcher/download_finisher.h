#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/download_admission.h"
#include "patcher/download_context.h"
#include "patcher/file_download.h"
#include "patcher/patcher.h"
#include "patcher/serial_worker.h"

namespace vexmor {

// Finishes the files whose transfers are over, one after another on a thread of its own, so that
// verifying and expanding never holds up the transfers: a small file is verified and expanded from
// memory, a large one has its expansion committed, a patch is applied. Records each failure in its
// entry and the counts, and hands a patch that cannot be had back, to be fetched as its ".gz".
class DownloadFinisher {
 public:
  DownloadFinisher(DownloadContext& context, DownloadAdmission& admission, DownloadCounts& counts,
                   std::int32_t files);

  // Queues a download whose transfers are over.
  void Hand(std::shared_ptr<FileDownload> download);
  // Waits until every download handed so far is finished.
  void Drain() { worker_.Drain(); }
  // The entries whose patch was given up since the last call: to be fetched whole.
  std::vector<PatchEntry*> TakeFallbacks();

  // Once drained.
  std::int32_t Installed() const { return installed_; }
  std::int32_t Patched() const { return patched_; }

 private:
  void Finish(FileDownload& download);
  void FinishSmall(FileDownload& download);
  void FinishLarge(FileDownload& download);
  // True when the file is done with: installed, or failed because the run was cancelled.
  bool FinishDelta(FileDownload& download);
  // The patch's bytes could not give the file: on to the ".gz".
  void FallBack(FileDownload& download, const std::string& why);

  void Fail(const FileDownload& download, std::wstring_view text, bool local, const std::string& why);
  void FailTransfer(const FileDownload& download);
  void FailDigest(const FileDownload& download, const std::string& received);

  DownloadContext& context_;
  DownloadAdmission& admission_;
  DownloadCounts& counts_;  // written here only, read by the phase once drained
  const std::int32_t files_;
  std::int32_t finished_ = 0;
  std::int32_t installed_ = 0;
  std::int32_t patched_ = 0;
  std::mutex fallbackMutex_;
  std::vector<PatchEntry*> fallbacks_;
  SerialWorker worker_;  // last: it drains before the rest goes
};

}  // namespace vexmor
