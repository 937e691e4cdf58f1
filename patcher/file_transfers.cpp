#include "patcher/file_transfers.h"

#include <algorithm>
#include <system_error>

#include "patcher/continued_download.h"
#include "platform/system/system_error.h"

namespace vexmor {

void StartExpansion(platform::Env& env, FileDownload& download) {
  download.expansion.reset();
  if (!download.expansion.emplace(env, download.target, download.entry.size).Started()) download.expansion.reset();
}

FileTransfers::FileTransfers(DownloadContext& context)
    : context_(context), batch_(context.http.StartBatch(&context.status.cancelRequested, &context.status.bytesDone)) {}

bool FileTransfers::Launch(std::uint64_t id, const std::shared_ptr<FileDownload>& download) {
  // The signed list says how large the file is: a server sending more is not sending it. A size
  // the list does not give (0: missing, or beyond the 32-bit field) lets nothing arrive, as no
  // gzip file is empty; the list reader refuses sizes below 0.
  const FileRequest request{context_.sources[download->source] + "/" + FetchPath(*download, context_.contentNamed), download->from,
                            std::max<std::int64_t>(FetchSize(*download) - download->from, 0), &download->fileBytes};
  download->counted = Arrived(*download);
  if (download->memory) return batch_->Add(id, request, *download->memory);
  return LaunchLarge(request, *download);
}

bool FileTransfers::LaunchLarge(const FileRequest& firstRequest, FileDownload& download) {
  FileDownload* self = &download;
  self->stop = false;
  try {
    self->largeTransfer = std::async(std::launch::async, [this, self, request = firstRequest]() mutable {
      const BodyObserver observe = [self](const char* data, std::size_t size) {
        self->digest->Update(data, size);
        if (self->expansion) self->expansion->Feed(data, size);
        self->written += static_cast<std::int64_t>(size);
      };
      if (!self->file) {
        // A cancel while an earlier run's bytes are carried over fails the file like any cancel.
        if (!CreateLarge(*self, observe)) {
          if (context_.Cancelled()) self->why = "cancelled";
          return context_.Cancelled() ? TransferResult::TransferFailed : TransferResult::TransferFileError;
        }
        if (self->written > 0) {
          // Bytes a killed launcher left count as arrived.
          self->continued = true;
          self->carried = true;
          context_.carriedBytes += self->written;
          context_.log.Add("file " + self->entry.path + ": resumed from byte " + std::to_string(self->written.load()) +
                           ", which an earlier run left");
          context_.status.bytesDone += self->written - self->fileBytes.exchange(self->written);
          request.from = self->written;
          request.maxBytes = FetchSize(*self) - self->written;
          if (request.maxBytes == 0) return TransferResult::TransferOk;  // all there
        }
      }
      const BodyObserver arriving = [self, &observe](const char* data, std::size_t size) {
        observe(data, size);
        self->received += static_cast<std::int64_t>(size);
      };
      return context_.http.FetchToFile(request, *self->file, &self->stop, &context_.status.bytesDone, arriving,
                                       &self->why);
    });
    return true;
  } catch (const std::system_error&) {
    return false;  // no thread: the file fails like a transfer that could not be set up
  }
}

bool FileTransfers::CreateLarge(FileDownload& download, const BodyObserver& observe) {
  platform::Env& env = context_.env;
  download.digest.emplace();
  download.written = 0;
  const auto cannotCreate = [&download] {
    download.why = "cannot create its download: " + platform::LastErrorText();
    return false;
  };
  if (download.fresh) {
    download.file = env.CreateForWriting(download.temporary);
    return download.file != nullptr || cannotCreate();
  }
  ContinuedDownload continued =
      CreateContinuedDownload(env, download.temporary, FetchSize(download), observe, &context_.status.cancelRequested);
  if (continued.observedInVain) {
    download.digest.emplace();
    if (download.expansion) StartExpansion(env, download);
  }
  download.file = std::move(continued.file);
  download.written = continued.kept;
  return download.file != nullptr || cannotCreate();
}

std::vector<TransferBatch::Ended> FileTransfers::Step(RunningDownloads& running, std::chrono::milliseconds wait) {
  // A cancel reaches the large files' transfers, which have a flag of their own.
  if (context_.Cancelled()) {
    for (auto& [id, download] : running) download->stop = true;
  }
  // The batch waits for the network; with only large files in flight, their transfers are waited for.
  std::vector<TransferBatch::Ended> ended;
  if (batch_->Running() > 0) {
    ended = batch_->Step(wait);
  } else if (!running.empty()) {
    running.begin()->second->largeTransfer.wait_for(wait);
  }
  for (auto& [id, download] : running) {
    if (download->largeTransfer.valid() &&
        download->largeTransfer.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      ended.push_back({id, download->largeTransfer.get(), download->why, {}});
    }
  }
  return ended;
}

void FileTransfers::End(std::uint64_t id, FileDownload& download, std::vector<TransferBatch::Ended>& ended) {
  if (!download.memory) {
    download.stop = true;
  } else if (batch_->Abandon(id)) {
    ended.push_back({id, TransferResult::TransferFailed, {}, {}});
  }
}

}  // namespace vexmor
