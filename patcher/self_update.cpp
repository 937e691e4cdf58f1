#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_hex.h"
#include "support/release/release_info.h"
#include "support/signature/signature.h"

namespace vexmor {

bool Patcher::CheckRelease(const std::string& documentsBase, ReleaseInfo& release) {
  progressActive = false;
  SetStage(PatchStage::CheckingRelease, std::wstring(messages::kCheckingForUpdates));
  std::string document;
  std::string signature;
  if (http_.FetchToMemory(documentsBase + "/latest.txt", document, &cancelRequested) != TransferResult::TransferOk) {
    return false;
  }
  if (http_.FetchToMemory(documentsBase + "/latest.sig", signature, &cancelRequested) != TransferResult::TransferOk) {
    return false;
  }
  if (!VerifyDocument(document, signature, config_.publicKey1, config_.publicKey2)) return false;
  ReleaseInfo read = release;
  // An expired release counts as failed server data of this address: the next one may be current.
  if (!ParseReleaseInfo(document, read) || HasExpired(read, std::chrono::system_clock::now())) return false;
  read.valid = true;
  release = read;
  SetRelease(release);
  fileBytesTotal = release.launcherSize;
  SetCurrentFileName(std::wstring(messages::kLauncherUpdateName));
  return true;
}

bool Patcher::UpdateLauncher(const std::string& documentsBase, const std::string& expectedDigest) {
  progressActive = false;
  SetStage(PatchStage::UpdatingLauncher, L"");
  platform::Env& env = *config_.env;
  const auto& folder = config_.launcherFolder;
  const auto& executable = config_.modulePath;
  const auto download = folder / "latest_launcher.is_downloaded";
  const auto backup = folder / "old_launcher.bak";

  // A server sending more than the signed release document's size is not sending the launcher,
  // and must not fill the disk. Without a size there is no bound, and a digest of another form
  // than Sha256FileHex's can never match (an empty one would match a download that cannot be
  // read): such a launcher is not fetched at all.
  const std::int64_t size = Release().launcherSize;
  if (size <= 0 || !IsSha256Hex(expectedDigest)) return false;
  {
    const auto file = env.CreateForWriting(download);
    if (!file || http_.FetchToFile(documentsBase + "/Vexmor.exe", *file, &cancelRequested, &fileBytesDone, nullptr,
                                   size) != TransferResult::TransferOk) {
      // A cancelled run leaves nothing behind; otherwise the partial download stays and the next
      // one overwrites it.
      if (cancelRequested) env.Remove(download);
      return false;
    }
    // Beyond that bound the size only drives the progress display; the digest, of the bytes just
    // written, decides. Closing reports a write error that the file system held back until then.
    if (Sha256FileHex(*file) != expectedDigest || !file->Close()) {
      env.Remove(download);
      return false;
    }
  }
  if (!env.RenameNoReplace(executable, backup)) {
    env.Remove(download);
    return false;
  }
  if (!env.RenameNoReplace(download, executable)) {
    env.Remove(download);
    env.RenameNoReplace(backup, executable);
    return false;
  }
  const std::optional<int> status =
      config_.startNewLauncher ? config_.startNewLauncher(executable, config_.relaunchArguments)
                               : (env.StartProgram(executable, config_.relaunchArguments) ? std::optional(0) : std::nullopt);
  if (!status) {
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
