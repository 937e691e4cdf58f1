#include <chrono>
#include <future>

#include "patcher/address_rule.h"
#include "patcher/download_admission.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "patcher/scratch_files.h"
#include "patcher/space_check.h"
#include "patcher/version_records.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_stream.h"
#include "support/http/arrival_text.h"
#include "support/http/proxy_options.h"
#include "support/paths/text.h"
#include "support/process/game_processes.h"
#include "support/release/served_paths.h"
#include "support/signature/signature.h"

namespace vexmor {
namespace {

// Whether the running executable is the published launcher already, whatever number it was
// built with: replacing it by itself would restart it, and it would find the same again.
bool RunsPublishedLauncher(platform::Env& env, const std::filesystem::path& executable,
                           const std::string& publishedDigest) {
  const auto file = env.OpenForReading(executable);
  const std::string digest = file ? Sha256FileHex(*file) : "";
  return !digest.empty() && digest == publishedDigest;
}

}  // namespace

void Patcher::LogCheck(const std::vector<PatchEntry>& entries, const CheckCounts& counts) {
  std::int32_t byPatch = 0;
  std::int32_t named = 0;
  for (const auto& entry : entries) {
    if (entry.needsUpdate && entry.delta) ++byPatch;
    // As many as the download names of its failures; the count says the rest.
    if (entry.failed && named++ < kFailuresNamedInTheLog) log_.Add("file " + entry.path + " cannot be opened to check it");
  }
  log_.Add("checked " + std::to_string(entries.size()) + " files: " + std::to_string(counts.toDownload) +
           " to download (" + std::to_string(counts.bytesToDownload) + " bytes, " + std::to_string(byPatch) +
           " through patches), " + std::to_string(counts.notOpened) + " could not be opened, " +
           std::to_string(counts.keptReadOnly) + " read-only and different left as they are");
}

void Patcher::LogRunStart() {
  const VersionRecords records = ReadVersionRecords(*config_.env, config_.launcherFolder);
  std::string commandLine;
  for (const auto& argument : config_.commandLine) commandLine += " " + argument;
  log_.AddRunStart("run: launcher " + std::to_string(kLauncherVersion) + ", installed version " +
           std::to_string(records.installedVersion) + " (highest release accepted " +
           std::to_string(records.highestVersion) + "), " + (repairRequested ? "repair" : "update") +
           ", command line:" + (commandLine.empty() ? " none" : commandLine));
  log_.Add("network: " + DescribeProxy(config_.transfer));
}

void Patcher::Run() {
  ResetStatus();
  sourceVerdicts_ = {};
  LogRunStart();
  int position = 1;
  for (;;) {
    attemptWhy_.clear();
    UpdateByDomain(config_.updateUrls[position - 1], position == kAddressCount);
    const PatchStage outcome = stage.load();
    log_.Add("address " + std::to_string(position) + " " + config_.updateUrls[position - 1] + ": " +
             std::to_string(static_cast<int>(outcome)) + " " + WideToUtf8(StatusText()) +
             (attemptWhy_.empty() ? "" : " (" + attemptWhy_ + ")"));
    const NextAddress next = ApplyAddressRule(outcome, position);
    if (next == NextAddress::EndRun || (next == NextAddress::First && !config_.repeatAfterFilesNotChecked)) {
      log_.Add("run ended: " + std::to_string(static_cast<int>(outcome)) + " " + WideToUtf8(StatusText()) +
               " (installed version " +
               std::to_string(ReadVersionRecords(*config_.env, config_.launcherFolder).installedVersion) + ")");
      return;
    }
    position = next == NextAddress::Next ? position + 1 : 1;
  }
}

void Patcher::UpdateByDomain(const std::string& baseUrl, bool isLastAddress) {
  // A cancel request ends the run as cancelled whenever it arrives. Before the checksum list it
  // would otherwise only make the running transfer fail, and the run would go on to the other
  // addresses and report a server failure, or an outcome that hides the request.
  auto cancelled = [this] {
    cancelRequested = false;
    Report(PatchStage::Cancelled, messages::kCancelled);
  };

  const std::string documentsBase = baseUrl + "/new_launcher";
  const auto& folder = config_.launcherFolder;
  progressActive = false;
  SetStage(PatchStage::ReadingInstalledVersion, std::wstring(messages::kReadingInstalledVersion));
  const std::string keys = KeySetRecord(config_.publicKey1, config_.publicKey2);
  const VersionRecords records = RecordsForKeys(ReadVersionRecords(*config_.env, folder), keys);

  // The probe has no stall watchdog of its own (a slow handshake is not a stalled body): it goes
  // alone, within kProbeTimeout, then the release document.
  SetStage(PatchStage::CheckingRelease, std::wstring(messages::kCheckingForUpdates));
  std::string why;
  const bool reachable = http_.ProbeServer(baseUrl, &why);
  if (cancelRequested) return cancelled();
  if (!reachable) {
    attemptWhy_ = "unreachable: " + why;
    Report(isLastAddress ? PatchStage::NoServer : PatchStage::ServerUnreachable,
           isLastAddress ? messages::kNoServer : messages::kServerUnreachable);
    return;
  }
  const auto documentTimeout = http_.Settings().documentTimeout;
  const std::vector<FetchedDocument> first =
      http_.FetchDocuments({{documentsBase + "/latest.txt", documentTimeout}}, &cancelRequested);
  if (cancelRequested) return cancelled();

  // Fetched beside the update; the future's destructor waits for it on every way out of this
  // attempt, so the task never outlives the documents base it reads. The news has a time limit of
  // its own (EngineConfig::newsTimeout), which bounds that wait.
  auto newsTask = std::async(std::launch::async, [this, &documentsBase] {
    if (NewsText().empty()) SetNewsText(FetchNews(documentsBase));
  });

  ReleaseInfo release = Release();
  const ReleaseCheck releaseCheck = CheckRelease(first[0], documentsBase, release, records);
  if (releaseCheck == ReleaseCheck::Refused) {
    if (cancelRequested) return cancelled();
    return Report(PatchStage::ServerDataFailed, messages::kServerDataFailed);
  }

  // Only a newer launcher is installed: an older one, validly signed, is what a replayed release
  // would bring back.
  if (release.launcherVersion > kLauncherVersion &&
      !RunsPublishedLauncher(*config_.env, config_.modulePath, release.launcherChecksum)) {
    SetLauncherUpdateTitle(FormatLauncherUpdateTitle(release.launcherVersion));
    UpdateLauncher(documentsBase, release.launcherChecksum);  // a failure is silent: go on with the game
  }
  if (cancelRequested) return cancelled();
  if (releaseCheck == ReleaseCheck::OnlyItsLauncher) return Report(PatchStage::ServerDataFailed, messages::kServerDataFailed);
  if (release.gameVersion <= 0) {
    attemptWhy_ = "latest.txt names no game version";
    return Report(PatchStage::ServerDataFailed, messages::kServerDataFailed);
  }

  if (!repairRequested && records.installedVersion >= release.gameVersion) {
    return Report(PatchStage::Finished, messages::kLatestInstalled);
  }

  const bool gameKept = IsGameRunning(*config_.env, folder) &&
                        !AskUser(std::wstring(messages::kCloseGameQuestion), QuestionKind::CloseGame);
  if (cancelRequested) return cancelled();
  if (gameKept) return Report(PatchStage::GameRunning, messages::kGameRunning);

  // From here until a complete success the folder counts as not updated, and this release is the
  // one to refuse anything older than, at later addresses and in later runs. Recorded only now, as
  // the game files are reached: a run cancelled before them changes nothing on disk, and one that
  // ends before them has refused, or already installed, everything older. A record that cannot be
  // written is silent, as every record is.
  WriteInstalledVersion(*config_.env, folder, 0);
  if (release.gameVersion > records.highestVersion) {
    WriteHighestVersion(*config_.env, folder, release.gameVersion, keys);
  }

  // The lists come side by side, the delta list before the checksum list is verified, but nothing
  // is used before the release vouches for it (its digest in the content-named layout, its own
  // signature in the earlier one). A folder without a complete installation needs most files:
  // over HTTP/1.1 the connections they will come by open meanwhile.
  progressActive = true;
  SetStage(PatchStage::FetchingPatchInfo, std::wstring(messages::kDownloadingPatchInfo));
  const ReleaseLists lists =
      FetchLists(baseUrl, documentsBase, release, records.installedVersion == 0, first[0].multiplexed);
  if (cancelRequested) return cancelled();
  std::wstring_view failure;
  const std::string list = VouchedChecksumList(lists, release, failure);
  if (list.empty()) return Report(PatchStage::PatchInfoFailed, failure);

  std::vector<PatchEntry> entries;
  if (!ParsePatchInfo(list, entries)) return cancelled();
  if (entries.empty()) return Report(PatchStage::PatchInfoFailed, messages::kPatchInfoCorrupted);
  std::vector<RemovedFile> removed;
  if (!FetchRemovedList(documentsBase, release, removed)) {
    if (cancelRequested) return cancelled();
    return Report(PatchStage::PatchInfoFailed, messages::kPatchInfoFailed);
  }

  const std::vector<DeltaEntry> deltaList = ReadDeltas(release, lists, entries);
  const DeltaChoice deltas(deltaList);

  CheckCounts check;
  if (!CheckFiles(entries, check, records.lastAnnouncement, release.announceVersion, deltas)) return cancelled();
  LogCheck(entries, check);

  if (check.notOpened > 0 &&
      !AskUser(FormatFailureList(entries, messages::kFilesNotCheckedHeading), QuestionKind::FailedFiles)) {
    return Report(PatchStage::FilesNotChecked, messages::kFilesNotChecked);
  }

  // What a killed run left beside the files goes, or is continued: its room counts as free.
  const std::vector<std::int64_t> continued = ClearLeftovers(*config_.env, folder, entries);

  if (check.toDownload == 0) {
    if (check.notOpened > 0) return Report(PatchStage::FilesNotChecked, messages::kNothingToUpdateSomeNotChecked);
    RemoveDropped(removed, entries);
    Report(PatchStage::Finished, messages::kAllFilesCurrent);
    RecordCompleteInstallation(*config_.env, folder, release.gameVersion);
    return;
  }

  // Refused before a byte is written, rather than failing file after file once the disk is full.
  // A file system that cannot tell its free space does not block the update: a write that finds
  // no room still fails its file as before.
  if (const SpaceShortage shortage = FindSpaceShortage(*config_.env, folder, entries, continued);
      shortage.missingBytes > 0) {
    for (const auto& line : shortage.lines) log_.Add(line);
    return Report(PatchStage::LocalIssues, FormatNotEnoughDiskSpace(shortage.missingBytes));
  }

  DownloadCounts download;
  if (!DownloadFiles(documentsBase, entries, check, download, lists.line)) return cancelled();

  if (download.localFailures > 0) {
    AskUser(FormatFailureList(entries, messages::kFilesNotUpdatedHeading), QuestionKind::FailedFiles);
    return Report(PatchStage::LocalIssues, messages::kLocalIssues);
  }
  if (download.failures > 0) {
    if (isLastAddress) AskUser(FormatFailureList(entries, messages::kFilesNotUpdatedHeading), QuestionKind::FailedFiles);
    return Report(PatchStage::DownloadIssues, messages::kDownloadIssues);
  }
  RemoveDropped(removed, entries);
  Report(PatchStage::Finished, messages::kAllFilesUpdated);
  RecordCompleteInstallation(*config_.env, folder, release.gameVersion);
}

}  // namespace vexmor
