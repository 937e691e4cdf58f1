#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "patcher/download_admission.h"
#include "patcher/download_context.h"
#include "patcher/download_finisher.h"
#include "patcher/file_transfers.h"
#include "patcher/source_watch.h"
#include "patcher/transfer_policy.h"

namespace vexmor {

// The download phase of one attempt: every marked file fetched (as its ".gz", or its patch),
// verified and installed. Files start in list order as admission allows, each transfer's end is
// judged by NextTransfer, and files whose transfers are over go to the finisher. The loop:
//   take back the patches given up -> start what may start -> show the oldest file ->
//   wait for the network -> watch the addresses -> judge each transfer that ended.
class DownloadPhase {
 public:
  // listsLine: what the lists' transfers showed of the line, taken as the line's until the files
  // tell more, so that a fast line does not start with the few files of a slow one.
  DownloadPhase(DownloadContext& context, SourceVerdicts& verdicts, std::vector<PatchEntry*> queue,
                DownloadCounts& counts, const LineState& listsLine);

  // Runs until every file is finished, or the run is cancelled and every transfer has ended.
  void Run();

  std::int32_t Installed() const { return finisher_.Installed(); }
  std::int32_t Patched() const { return finisher_.Patched(); }

 private:
  // Adds the entries whose patch was given up to the queue, to be fetched whole; false when none.
  bool TakeFallbacks();
  void Admit();
  void Start(std::uint64_t id, PatchEntry& entry);
  // The upper bar follows the oldest transfer in flight until it ends, then the next oldest.
  void ShowOldest();
  void AfterTransfer(const TransferBatch::Ended& transfer, std::vector<TransferBatch::Ended>& ended);
  // How the transfer's end looks to the policy; blames the addresses of a bad whole body.
  TransferEnd Judge(FileDownload& download, std::vector<TransferBatch::Ended>& ended);
  void StartOver(FileDownload& download, std::size_t source, std::size_t tried);
  void Finish(RunningDownloads::iterator running);

  DownloadContext& context_;
  std::vector<PatchEntry*> queue_;
  std::size_t next_ = 0;  // the first entry of the queue not started
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  const LineState listsLine_;
  std::uint64_t shown_;  // the id whose file the upper bar shows
  DownloadAdmission admission_;
  // Declared in this order so that the finisher has drained before the transfers go, and the
  // transfers have let go of every body before the downloads go.
  RunningDownloads running_;
  FileTransfers transfers_;
  SourceWatch sources_;
  DownloadFinisher finisher_;
};

}  // namespace vexmor
