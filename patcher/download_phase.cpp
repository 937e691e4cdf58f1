#include "patcher/download_phase.h"

#include <utility>

#include "patcher/download_limits.h"
#include "patcher/scratch_files.h"
#include "platform/system/system_error.h"
#include "support/paths/paths.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

// The longest one step of the transfers waits for the network: a cancel, or room for the next
// file, is acted on within it.
constexpr std::chrono::milliseconds kStepWait{50};

}  // namespace

DownloadPhase::DownloadPhase(DownloadContext& context, SourceVerdicts& verdicts, std::vector<PatchEntry*> queue,
                             DownloadCounts& counts, const LineState& listsLine)
    : context_(context),
      queue_(std::move(queue)),
      listsLine_(listsLine),
      shown_(queue_.size()),  // none yet
      transfers_(context),
      sources_(context, transfers_, verdicts),
      finisher_(context, admission_, counts, static_cast<std::int32_t>(queue_.size())) {}

void DownloadPhase::Run() {
  for (;;) {
    TakeFallbacks();
    Admit();
    if (running_.empty()) {
      // Every file started is handed on, or cancelled; a patch the finisher gives up comes back as
      // a ".gz", and a file waiting for the finisher to let go of its path or its room starts next.
      finisher_.Drain();
      if (context_.Cancelled() || (!TakeFallbacks() && next_ >= queue_.size())) break;
      continue;
    }
    ShowOldest();
    std::vector<TransferBatch::Ended> ended = transfers_.Step(running_, kStepWait);
    sources_.Watch(running_, ended);
    // Judging one may end others (an address found bad): they are judged in the same round.
    for (std::size_t i = 0; i < ended.size(); ++i) AfterTransfer(TransferBatch::Ended(ended[i]), ended);
  }
  finisher_.Drain();
}

bool DownloadPhase::TakeFallbacks() {
  const std::vector<PatchEntry*> fallbacks = finisher_.TakeFallbacks();
  for (PatchEntry* entry : fallbacks) {
    queue_.push_back(entry);
    // The total grows by the ".gz", so that progress never goes back.
    context_.status.bytesTotal += entry->compressedSize;
  }
  return !fallbacks.empty();
}

void DownloadPhase::Admit() {
  const auto limit = context_.http.Settings().fileRateLimit;
  const std::size_t capacity = FilesInFlight(
      {transfers_.Multiplexing() || listsLine_.multiplexing, listsLine_.bytesArrived + context_.status.bytesDone.load(),
       listsLine_.seconds + std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(),
       limit ? std::optional(limit->BytesPerSecond()) : std::nullopt});
  while (!context_.Cancelled() && next_ < queue_.size() && running_.size() < capacity) {
    PatchEntry& entry = *queue_[next_];
    if (!admission_.MayStart(entry, running_.size())) break;
    Start(next_++, entry);
  }
}

// A file that cannot start goes straight to the finisher.
void DownloadPhase::Start(std::uint64_t id, PatchEntry& entry) {
  admission_.Hold(entry);
  auto download = std::make_shared<FileDownload>(entry);
  download->source = sources_.Choice().Preferred();
  download->target = LocalPathOf(context_.folder, entry.path);
  download->temporary = DownloadFileOf(download->target, download->delta != nullptr);
  // A folder that cannot be made shows as the file that cannot be created: no request without a
  // place to write.
  const bool folder = CreateParentDirectories(context_.env, download->target);
  const std::int64_t size = FetchSize(*download);
  if (size < kExpandWhileDownloadingBytes) {
    download->memory.emplace(folder ? static_cast<std::size_t>(std::max<std::int64_t>(0, size)) : 0);
    if (folder) admission_.HoldMemory(*download);
  } else if (folder && !download->delta) {
    StartExpansion(context_.env, *download);
  }
  if (!folder) {
    download->result = TransferResult::TransferFileError;
    download->why = "cannot make its folder: " + platform::LastErrorText();
  } else if (!transfers_.Launch(id, download)) {
    download->why = "no transfer could be set up";
  } else {
    running_.emplace(id, std::move(download));
    return;
  }
  finisher_.Hand(std::move(download));
}

void DownloadPhase::ShowOldest() {
  const auto& [id, oldest] = *running_.begin();
  if (id != shown_) {
    shown_ = id;
    context_.status.SetCurrentFileName(AnsiToWide(oldest->entry.path));
    context_.status.fileBytesTotal = FetchSize(*oldest);
  }
  context_.status.fileBytesDone = oldest->fileBytes.load();
}

void DownloadPhase::AfterTransfer(const TransferBatch::Ended& transfer, std::vector<TransferBatch::Ended>& ended) {
  const auto found = running_.find(transfer.id);
  if (found == running_.end()) return;  // judged already
  const std::shared_ptr<FileDownload> download = found->second;
  download->result = transfer.result;
  download->why = transfer.why;
  if (context_.Cancelled()) return Finish(found);
  const std::size_t source = download->source;
  // A moved transfer ended on purpose; the move has its line in the log.
  const bool failed = transfer.result == TransferResult::TransferFailed && !download->moveTo;
  if (Held(*download) > download->from) download->deliveredBy.insert(source);

  const TransferStep step = NextTransfer(Judge(*download, ended));
  download->moveTo.reset();
  switch (step.kind) {
    case TransferStep::Finish:
      return Finish(found);
    case TransferStep::GoOn:
      download->source = step.source;
      download->tried = step.tried;
      download->from = step.from;
      download->continued = download->continued || step.from > 0;
      break;
    case TransferStep::StartOver:
      download->startedOver = true;
      StartOver(*download, step.source, step.tried);
      break;
    case TransferStep::AskWhole:
      StartOver(*download, step.source, step.tried);
      break;
  }
  if (failed) {
    context_.LogFailure("file " + download->entry.path + " from " + context_.sources[source] + ": " + transfer.why +
                        "; on from byte " + std::to_string(download->from) + " at " +
                        context_.sources[download->source]);
  }
  if (transfers_.Launch(transfer.id, download)) return;
  download->result = TransferResult::TransferFailed;  // what it held is no longer there to check
  download->why = "no transfer could be set up";
  Finish(found);
}

TransferEnd DownloadPhase::Judge(FileDownload& download, std::vector<TransferBatch::Ended>& ended) {
  const SourceChoice& choice = sources_.Choice();
  TransferEnd end;
  end.result = download.result;
  end.held = Held(download);
  end.size = FetchSize(download);
  end.heldIsWritten = !download.file || download.file->Size() == end.held;
  end.continued = download.continued;
  end.startedOver = download.startedOver;
  end.source = download.source;
  end.tried = download.tried;
  end.moveTo = download.moveTo;
  end.sources = context_.sources.size();
  for (std::size_t i = 0; i < end.sources; ++i) end.usable.push_back(choice.Usable(i));
  const bool whole = download.result == TransferResult::TransferOk ||
                     (download.result == TransferResult::TransferFailed && end.held > 0 && end.held == end.size);
  if (whole) {
    end.digestMatches = BodyDigest(download) == FetchDigest(download);
    // A body that came from this run's transfers alone, and not as the signed lists have it: its
    // addresses are bad. One continuing a killed launcher's bytes may be those bytes' fault.
    const bool bad = !*end.digestMatches && !download.carried;
    if (bad) sources_.Blame(download, running_, ended);
    // A patch not as listed gives way to the file's ".gz"; a file's body is begun anew elsewhere.
    end.blamed = bad && !download.delta;
    // Everything arrived before the transfer broke off: the digest decides, also in the finisher.
    download.result = TransferResult::TransferOk;
  }
  if (choice.AnyGood() || !end.blamed) end.restartAt = choice.Preferred();
  return end;
}

// The next transfer brings the body from its first byte, into a new body.
void DownloadPhase::StartOver(FileDownload& download, std::size_t source, std::size_t tried) {
  download.source = source;
  download.tried = tried;
  download.from = 0;
  download.deliveredBy.clear();
  download.digestHex.clear();
  download.carried = false;
  if (download.memory) {
    download.memory.emplace(static_cast<std::size_t>(std::max<std::int64_t>(0, FetchSize(download))));
    return;
  }
  download.file.reset();
  download.fresh = true;
  if (download.expansion) StartExpansion(context_.env, download);
}

void DownloadPhase::Finish(RunningDownloads::iterator running) {
  std::shared_ptr<FileDownload> download = std::move(running->second);
  running_.erase(running);
  finisher_.Hand(std::move(download));
}

}  // namespace vexmor
