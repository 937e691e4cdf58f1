#include <string>
#include <vector>

#include "patcher/download_context.h"
#include "patcher/download_phase.h"
#include "patcher/download_sources.h"
#include "patcher/patcher.h"

namespace vexmor {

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

  std::vector<PatchEntry*> queue;
  for (auto& entry : entries) {
    entry.failed = false;  // only failures of this phase stay marked
    if (entry.needsUpdate) queue.push_back(&entry);
  }
  if (queue.empty()) return !cancelRequested;

  const auto total = static_cast<std::int32_t>(queue.size());
  DownloadContext context{*this, *config_.env, http_, log_, config_.launcherFolder,
                          DownloadSources(documentsBase, config_.updateUrls)};
  fileIndex = 1;
  DownloadPhase phase(context, sourceVerdicts_, std::move(queue), counts);
  phase.Run();
  log_.Add("downloaded " + std::to_string(phase.Installed()) + " of " + std::to_string(total) + " files (" +
           std::to_string(phase.Patched()) + " through patches, " + std::to_string(bytesDone.load()) + " bytes), " +
           std::to_string(counts.failures) + " failed" +
           (context.FailuresUnnamed() ? " (only the first " + std::to_string(kFailuresNamedInTheLog) +
                                            " failures named above)"
                                      : ""));
  return !cancelRequested;
}

}  // namespace vexmor
