#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "patcher/download_context.h"
#include "patcher/file_transfers.h"
#include "patcher/source_choice.h"
#include "support/http/transfer_batch.h"

namespace vexmor {

// Where the files come from: the address the choice prefers, watched as the bytes arrive. When it
// is found far slower than another (a probe of the other wins), or it delivered a body that failed
// its digest, its transfers go on at the preferred address from the bytes they hold.
class SourceWatch {
 public:
  // `verdicts`: what the run learnt of the addresses so far, kept up to date.
  SourceWatch(DownloadContext& context, FileTransfers& transfers, SourceVerdicts& verdicts);

  const SourceChoice& Choice() const { return choice_; }

  // Counts what each address brought since the last look, and probes or moves as the choice says.
  void Watch(RunningDownloads& running, std::vector<TransferBatch::Ended>& ended);
  // The addresses that delivered a body alone were bad: they are left for the rest of the run.
  void Blame(FileDownload& download, RunningDownloads& running, std::vector<TransferBatch::Ended>& ended);

 private:
  void StartProbe(const SourceChoice::Probe& due, const RunningDownloads& running, SourceChoice::Clock::time_point now);
  // Moves the transfers of an address left, or found bad, to the preferred one; `why` says which
  // in the log.
  void MoveFromLeft(RunningDownloads& running, std::vector<TransferBatch::Ended>& ended, const char* why);

  // The body of a probe of another address: counted and thrown away.
  class DiscardBody final : public BodySink {
   public:
    bool Take(const char*, std::size_t size) override {
      bytes += static_cast<std::int64_t>(size);
      return true;
    }
    bool Finish() override { return true; }
    std::int64_t bytes = 0;
  };

  DownloadContext& context_;
  FileTransfers& transfers_;
  SourceChoice choice_;
  std::vector<std::int64_t> sourceBytes_;  // body bytes each address brought
  DiscardBody probeBody_;
  // One probe at a time, through a batch of its own that counts no byte of the download's.
  std::unique_ptr<TransferBatch> probeBatch_;
};

}  // namespace vexmor
