/*
 * Watch is called again and again from the download loop. Each call credits every address with the
 * bytes its running downloads brought since the last call, and passes the totals to SourceChoice.
 * It then starts a probe when one is due, or polls the running probe and has it judged. When a
 * probe wins, or Blame finds an address newly bad, MoveFromLeft ends each running download whose
 * address now has another successor, with moveTo set.
 */
#include "patcher/source_watch.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vexmor {

SourceWatch::SourceWatch(DownloadContext& context, FileTransfers& transfers, SourceVerdicts& verdicts)
    : context_(context),
      transfers_(transfers),
      choice_(context.sources, verdicts),
      sourceBytes_(context.sources.size(), 0) {}

void SourceWatch::Watch(RunningDownloads& running, std::vector<TransferBatch::Ended>& ended) {
  const auto now = SourceChoice::Clock::now();
  std::vector<bool> inFlight(sourceBytes_.size(), false);
  for (auto& [id, download] : running) {
    const std::int64_t arrived = Arrived(*download);
    // counted holds what was already credited, so only the increase is added and each byte counts
    // once: arrived 5000 with counted 3000 adds 2000.
    if (arrived > download->counted) sourceBytes_[download->source] += arrived - download->counted;
    download->counted = arrived;
    inFlight[download->source] = true;
  }
  choice_.Sample(sourceBytes_, inFlight, now);
  // Under a limit the limit sets the pace: no address is ever found slow, and a probe would only
  // take a share of the limit from the files.
  if (context_.http.Settings().fileRateLimit) return;
  if (!choice_.Probing()) {
    // The new probe is first polled on the next call.
    if (const auto due = choice_.ProbeDue()) StartProbe(*due, running, now);
    return;
  }
  // A zero wait only polls; a non-empty list means the probe's transfer ended, whether done or
  // failed.
  const bool probeEnded = !probeBatch_->Step(std::chrono::milliseconds(0)).empty();
  if (!probeEnded && !choice_.ProbeSettled(probeBody_.bytes, now)) return;
  // A probe settled while still running is abandoned, so the batch is free for the next one.
  if (!probeEnded) probeBatch_->Abandon(0);
  // On a win the probed address is preferred, so every download from the watched one has a new
  // successor.
  if (choice_.ProbeEnded(probeBody_.bytes, now)) MoveFromLeft(running, ended, "is far slower than");
}

// A request for the rest of the file of the watched address with the most still to come, whose
// body is only counted.
void SourceWatch::StartProbe(const SourceChoice::Probe& due, const RunningDownloads& running,
                             SourceChoice::Clock::time_point now) {
  const FileDownload* chosen = nullptr;
  std::int64_t rest = 0;
  for (const auto& [id, download] : running) {
    // The bytes still to come: what the listed body lacks beyond what the download holds.
    const std::int64_t left = FetchSize(*download) - Held(*download);
    if (download->source == due.from && left > rest) {
      rest = left;
      chosen = download.get();
    }
  }
  // With no running download from the slow address, ProbeStarted is not called and ProbeDue can
  // offer the same probe next call.
  if (!chosen) return;
  if (!probeBatch_) probeBatch_ = context_.http.StartBatch(&context_.status.cancelRequested, nullptr);
  probeBody_ = DiscardBody();
  // Asks from the held byte on, for at most kProbeBytes: with 3 MiB left, 1 MiB is asked.
  const FileRequest request{context_.sources[due.to] + "/" + FetchPath(*chosen, context_.contentNamed), Held(*chosen),
                            std::min(rest, SourceChoice::kProbeBytes), nullptr};
  choice_.ProbeStarted(due, now);
  // A probe that cannot be added ends at once with no bytes, so it is recorded as lost and not
  // repeated.
  if (!probeBatch_->Add(0, request, probeBody_)) choice_.ProbeEnded(0, now);
}

void SourceWatch::Blame(FileDownload& download, RunningDownloads& running, std::vector<TransferBatch::Ended>& ended) {
  std::string addresses;
  for (const std::size_t source : download.deliveredBy) {
    // An address already known bad is skipped, and when none is new, nothing is logged or moved.
    if (!choice_.MarkBad(source)) continue;
    addresses += (addresses.empty() ? "" : " and ") + context_.sources[source];
  }
  if (addresses.empty()) return;
  context_.LogFailure("file " + download.entry.path + " from " + addresses + ": its " +
                      (download.delta ? "patch" : "download") + " has SHA-256 " + BodyDigest(download) + ", the " +
                      (download.delta ? "delta list" : "list") + " names " + FetchDigest(download) +
                      "; no more files from there in this run");
  MoveFromLeft(running, ended, "is left for");
}

void SourceWatch::MoveFromLeft(RunningDownloads& running, std::vector<TransferBatch::Ended>& ended,
                               const char* why) {
  std::set<std::pair<std::size_t, std::size_t>> moves;
  for (auto& [id, download] : running) {
    const std::size_t successor = choice_.Successor(download->source);
    // A download whose moveTo is set was already ended for a move and is not ended twice.
    if (successor == download->source || download->moveTo) continue;
    // The set keeps the log to one line for each pair of addresses, however many downloads move.
    if (moves.emplace(download->source, successor).second) {
      context_.log.Add("address " + context_.sources[download->source] + " " + why + " " +
                       context_.sources[successor] + ": its transfers go on there");
    }
    download->moveTo = successor;
    transfers_.End(id, *download, ended);
  }
}

}  // namespace vexmor
