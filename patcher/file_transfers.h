#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "patcher/download_context.h"
#include "patcher/file_download.h"
#include "support/http/transfer_batch.h"

namespace vexmor {

// The downloads whose transfers are in flight, by their position in the queue: the first is the
// oldest.
using RunningDownloads = std::map<std::uint64_t, std::shared_ptr<FileDownload>>;

// The transfers of the files: a small file's through the batch, into memory; a large file's on a
// thread of its own, into its ".gz" with its digest and expansion fed as bytes arrive (continuing
// what a killed launcher left there). Each transfer asks download.source for the body from
// download.from on.
class FileTransfers {
 public:
  explicit FileTransfers(DownloadContext& context);

  // Starts the next transfer of a download; false when none can be set up.
  bool Launch(std::uint64_t id, const std::shared_ptr<FileDownload>& download);
  // Moves the transfers on, waiting up to `wait` for the network; gives those that ended.
  std::vector<TransferBatch::Ended> Step(RunningDownloads& running, std::chrono::milliseconds wait);
  // Ends a transfer now, so that it can go on elsewhere: a small file's at once (added to `ended`),
  // a large one's soon.
  void End(std::uint64_t id, FileDownload& download, std::vector<TransferBatch::Ended>& ended);
  // Whether the server takes several transfers over one connection (HTTP/2).
  bool Multiplexing() const { return batch_->Multiplexing(); }

 private:
  bool LaunchLarge(const FileRequest& request, FileDownload& download);
  // Makes a large file's ".gz" and starts its digest, from scratch or continuing what an earlier
  // run left; on the file's transfer thread, as carrying over may read gigabytes.
  bool CreateLarge(FileDownload& download, const BodyObserver& observe);

  DownloadContext& context_;
  const std::unique_ptr<TransferBatch> batch_;
};

// Starts a large file's expansion, anew when one ran: it replaces the target only once the digest
// of the whole download matched. Without a thread for it, the file is expanded afterwards.
void StartExpansion(platform::Env& env, FileDownload& download);

}  // namespace vexmor
