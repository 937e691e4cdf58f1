/*
 * Runs the patcher's download phase. It sets the shared progress counters to the totals the check
 * found and queues the entries marked for update. It builds a DownloadContext with the source
 * addresses and hands the queue to DownloadPhase. It then logs a summary line. The result is false
 * whenever a cancel was requested, before or during the run.
 */
#include <string>
#include <vector>

#include "patcher/download_context.h"
#include "patcher/download_phase.h"
#include "patcher/download_sources.h"
#include "patcher/patcher.h"

namespace vexmor {

void Patcher::LogDownloaded(const DownloadContext& context, std::int32_t installed, std::int32_t patched,
                            std::int32_t total, const DownloadCounts& counts) {
  const std::int64_t carried = context.carriedBytes.load();
  // Carried bytes are taken out of the count: with bytesDone 1,000,000 and 200,000 carried, the
  // line says 800,000 bytes and 200,000 more resumed.
  std::string line = "downloaded " + std::to_string(installed) + " of " + std::to_string(total) + " files (" +
                     std::to_string(patched) + " through patches, " + std::to_string(bytesDone.load() - carried) +
                     " bytes" + (carried > 0 ? ", " + std::to_string(carried) + " more resumed from an earlier run" : "") +
                     "), ";
  // A cancel fails every file in flight alike: the count would say nothing.
  if (cancelRequested) {
    line += "cancelled";
  } else {
    line += std::to_string(counts.failures) + " failed";
    if (context.FailuresUnnamed()) {
      line += " (only the first " + std::to_string(kFailuresNamedInTheLog) + " failures named above)";
    }
  }
  log_.Add(line);
}

bool Patcher::DownloadFiles(const std::string& documentsBase, std::vector<PatchEntry>& entries,
                            const CheckCounts& check, DownloadCounts& counts, const LineState& listsLine) {
  // These totals are the ones markForDownload summed, the patch size where a delta was chosen and
  // else the ".gz" size.
  fileCount = check.toDownload;
  bytesDone = 0;
  bytesTotal = check.bytesToDownload;
  fileIndex = 0;
  progressActive = true;
  stage = PatchStage::DownloadingFiles;  // the status text stays as the check left it
  counts = {};
  if (cancelRequested) return false;

  std::vector<PatchEntry*> queue;
  for (auto& entry : entries) {
    // Every entry is cleared, queued or not, so a failure the check marked does not survive into
    // this phase.
    entry.failed = false;  // only failures of this phase stay marked
    if (entry.needsUpdate) queue.push_back(&entry);
  }
  // Nothing to fetch: no context is built and no summary is logged.
  if (queue.empty()) return !cancelRequested;

  const auto total = static_cast<std::int32_t>(queue.size());
  DownloadContext context{*this, *config_.env, http_, log_, config_.launcherFolder,
                          DownloadSources(documentsBase, config_.updateUrls)};
  context.contentNamed = Release().contentNamed;
  fileIndex = 1;
  // The queue holds pointers into entries, which must not be resized while the phase runs.
  DownloadPhase phase(context, sourceVerdicts_, std::move(queue), counts, listsLine);
  phase.Run();
  LogDownloaded(context, phase.Installed(), phase.Patched(), total, counts);
  // The flag is read again after the run, so a cancel during it gives false even if every file
  // arrived.
  return !cancelRequested;
}

}  // namespace vexmor
