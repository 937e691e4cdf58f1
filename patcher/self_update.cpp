#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "patcher/continued_download.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "platform/system/system_error.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_hex.h"
#include "support/http/arrival_text.h"
#include "support/patchinfo/scratch_names.h"
#include "support/release/release_info.h"
#include "support/release/served_paths.h"
#include "support/signature/signature.h"

namespace vexmor {

ReleaseCheck Patcher::CheckRelease(const FetchedDocument& document, const std::string& documentsBase,
                                   ReleaseInfo& release, const VersionRecords& records) {
  if (document.result != TransferResult::TransferOk) {
    attemptWhy_ = "latest.txt: " + document.why;
    return ReleaseCheck::Refused;
  }
  std::string why;
  if (!VerifyServedSignature(http_, documentsBase, "latest.txt", document.body, why)) {
    attemptWhy_ = why + "; " + DescribeArrival(200, document.contentType, document.body);
    return ReleaseCheck::Refused;
  }
  ReleaseInfo read = release;
  if (!ParseReleaseInfo(document.body, read)) {
    attemptWhy_ = "latest.txt cannot be read; " + DescribeArrival(200, document.contentType, document.body);
    return ReleaseCheck::Refused;
  }
  // An expired release counts as failed server data of this address: the next one may be current.
  if (HasExpired(read, std::chrono::system_clock::now())) {
    attemptWhy_ = "release " + std::to_string(read.gameVersion) + " expired at " + read.expires;
    return ReleaseCheck::Refused;
  }
  // An older release than one accepted or installed before is an old document replayed, by a stale
  // or a hostile mirror: failed server data of this address too, whatever kind of run this is.
  const bool older = read.gameVersion < records.LowestAcceptable();
  if (older) {
    attemptWhy_ = "release " + std::to_string(read.gameVersion) + " is older than release " +
                  std::to_string(records.LowestAcceptable()) + ", accepted before: refused as a replayed one";
    // Its launcher may still be taken, as launchers never go back: after a signed release that was
    // a mistake, a launcher with new keys published under a lower version is how players leave it.
    if (read.launcherVersion <= kLauncherVersion) return ReleaseCheck::Refused;
  }
  log_.Add("release " + std::to_string(read.gameVersion) +
           (read.launcherVersion > 0 ? " with launcher " + std::to_string(read.launcherVersion) : " without a launcher") +
           (read.expires.empty() ? "" : ", valid until " + read.expires) + ", from " + documentsBase);
  read.valid = true;
  release = read;
  SetRelease(release);
  fileBytesTotal = release.launcherSize;
  SetCurrentFileName(std::wstring(messages::kLauncherUpdateName));
  return older ? ReleaseCheck::OnlyItsLauncher : ReleaseCheck::Accepted;
}

bool Patcher::FetchLauncher(const std::string& url, const std::filesystem::path& download, std::int64_t size,
                            const std::string& expectedDigest) {
  platform::Env& env = *config_.env;
  // What an earlier transfer left is continued; when the whole then does not match its digest,
  // the launcher is fetched once more from its first byte. The digest is taken by reading the
  // file back, so nothing needs to watch the bytes carried over.
  ContinuedDownload created = CreateContinuedDownload(env, download, size, [](const char*, std::size_t) {});
  std::unique_ptr<platform::File> file = std::move(created.file);
  std::int64_t from = file ? created.kept : 0;
  for (;;) {
    if (!file) {
      file = env.CreateForWriting(download);
      if (!file) {
        log_.Add("launcher update: cannot create " + std::string(kLauncherDownloadName) + ": " + platform::LastErrorText());
        return false;
      }
      from = 0;
    }
    fileBytesDone = from;
    std::string why;
    const TransferResult result =
        from == size ? TransferResult::TransferOk
                     : http_.FetchToFile({url, from, size - from, &fileBytesDone}, *file, &cancelRequested, nullptr, {},
                                         &why);
    if (result == TransferResult::TransferRangeIgnored) {
      file.reset();  // the server sends only the whole file: from its start, then
      continue;
    }
    if (result != TransferResult::TransferOk) {
      log_.Add("launcher update: " + url + ": " + why);
      return false;
    }
    // Beyond that bound the size only drives the progress display; the digest, of the bytes just
    // written, decides. Closing reports a write error that the file system held back until then.
    const std::string digest = Sha256FileHex(*file);
    if (digest == expectedDigest && file->Close()) return true;
    log_.Add(digest == expectedDigest
                 ? "launcher update: " + std::string(kLauncherDownloadName) + " could not be written: " +
                       platform::LastErrorText()
                 : "launcher update: " + url + " has SHA-256 " + digest + ", the release names " + expectedDigest);
    file.reset();
    env.Remove(download);
    if (from == 0) return false;
  }
}

bool Patcher::UpdateLauncher(const std::string& documentsBase, const std::string& expectedDigest) {
  progressActive = false;
  SetStage(PatchStage::UpdatingLauncher, L"");
  platform::Env& env = *config_.env;
  const auto& folder = config_.launcherFolder;
  const auto& executable = config_.modulePath;
  const auto download = folder / kLauncherDownloadName;
  const auto backup = folder / kLauncherBackupName;

  // A server sending more than the signed release document's size is not sending the launcher,
  // and must not fill the disk. Without a size there is no bound, and a digest of another form
  // than Sha256FileHex's can never match (an empty one would match a download that cannot be
  // read): such a launcher is not fetched at all.
  const std::int64_t size = Release().launcherSize;
  log_.Add("launcher " + std::to_string(Release().launcherVersion) + " is published, this is " +
           std::to_string(kLauncherVersion) + ": installing it");
  if (size <= 0 || !IsSha256Hex(expectedDigest)) {
    log_.Add("launcher update: the release names no size or SHA-256 of it");
    return false;
  }
  if (!FetchLauncher(documentsBase + "/" + LauncherFilePath(Release()), download, size, expectedDigest)) {
    // A cancelled run leaves nothing behind; a transfer that broke off leaves what it got, for the
    // next one to continue.
    if (cancelRequested) env.Remove(download);
    return false;
  }
  // Held from here until the new launcher has started, checked once more through this handle and
  // moved into place by it: nobody may write, rename or remove the file between this digest and
  // its start, so the program started is the one checked (Windows: shared for reading only).
  std::unique_ptr<platform::File> held = env.OpenHeld(download);
  if (!held) {
    log_.Add("launcher update: cannot hold " + std::string(kLauncherDownloadName) + ": " + platform::LastErrorText());
    env.Remove(download);
    return false;
  }
  if (Sha256FileHex(*held) != expectedDigest) {
    log_.Add("launcher update: " + std::string(kLauncherDownloadName) + " changed after its digest was taken");
    held.reset();
    env.Remove(download);
    return false;
  }
  if (!env.RenameNoReplace(executable, backup)) {
    log_.Add("launcher update: cannot move the running launcher aside: " + platform::LastErrorText());
    held.reset();
    env.Remove(download);
    return false;
  }
  if (!env.RenameHeld(*held, download, executable)) {
    log_.Add("launcher update: cannot move the new launcher into place: " + platform::LastErrorText());
    held.reset();
    env.Remove(download);
    env.RenameNoReplace(backup, executable);
    return false;
  }
  // Written before the start: a headless run waits for the new launcher, whose own lines follow.
  log_.Add("launcher " + std::to_string(Release().launcherVersion) + " is in place: starting it");
  const std::optional<int> status =
      config_.startNewLauncher ? config_.startNewLauncher(executable, config_.relaunchArguments)
                               : (env.StartProgram(executable, config_.relaunchArguments) ? std::optional(0) : std::nullopt);
  if (!status) {
    log_.Add("launcher update: the new launcher did not start; the old one is back");
    held.reset();  // Windows keeps the name of a file removed while open until it is closed
    env.Remove(executable);
    env.RenameNoReplace(backup, executable);
    return false;
  }
  // The new launcher has taken over; end this process. Other threads (the window, the news task)
  // are still running, so no static destructors may run under them: flush output and leave.
  std::fflush(nullptr);
  std::_Exit(*status);
}

}  // namespace vexmor
