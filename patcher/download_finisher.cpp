#include "patcher/download_finisher.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "patcher/messages.h"
#include "platform/system/system_error.h"
#include "support/delta/delta_apply.h"
#include "support/gunzip/gunzip_file.h"

namespace vexmor {
namespace {

// Leaves a download whose digest did not match beside its target, for inspection. A copy that
// cannot be written changes nothing: the file has failed its verification all the same.
void KeepForInspection(platform::Env& env, const std::filesystem::path& temporary, const std::string& bytes) {
  if (const auto file = env.CreateForWriting(temporary)) {
    file->Write(bytes.data(), bytes.size());
    file->Close();
  }
}

// Why a file whose download matched its digest could not be expanded in place: the data is as
// published, so most likely the file system refused. Read at once, on the thread that expanded.
std::string ExpansionFailure() {
  return "cannot be expanded in place (last system error: " + platform::LastErrorText() + ")";
}

}  // namespace

DownloadFinisher::DownloadFinisher(DownloadContext& context, DownloadAdmission& admission, DownloadCounts& counts,
                                   std::int32_t files)
    : context_(context), admission_(admission), counts_(counts), files_(files) {}

void DownloadFinisher::Hand(std::shared_ptr<FileDownload> download) {
  worker_.Post([this, download = std::move(download)] { Finish(*download); });
}

std::vector<PatchEntry*> DownloadFinisher::TakeFallbacks() {
  const std::lock_guard lock(fallbackMutex_);
  return std::exchange(fallbacks_, {});
}

void DownloadFinisher::Finish(FileDownload& download) {
  bool done = true;
  if (download.delta) {
    done = FinishDelta(download);
  } else if (download.memory) {
    FinishSmall(download);
  } else {
    FinishLarge(download);
  }
  if (download.memory) {
    download.memory->Release();
  } else {
    download.expansion.reset();
    download.file.reset();
  }
  admission_.Release(download);
  if (!done) return;
  // "File i of n" counts the files done and names the next, so it never goes back.
  context_.status.fileIndex = std::min(++finished_ + 1, files_);
}

void DownloadFinisher::FinishSmall(FileDownload& download) {
  if (download.result != TransferResult::TransferOk) return FailTransfer(download);
  const PatchEntry& entry = download.entry;
  const std::string& bytes = download.memory->Bytes();
  const std::string& hex = BodyDigest(download);
  if (hex != entry.sha256) {
    KeepForInspection(context_.env, download.temporary, bytes);
    FailDigest(download, hex);
  } else if (!GunzipBytes(context_.env, bytes, download.target, entry.size)) {
    Fail(download, messages::kFailedToDecompress, true, ExpansionFailure());
  } else {
    ++installed_;
    context_.env.Remove(download.temporary);  // one an earlier attempt left; nothing reads it
  }
}

void DownloadFinisher::FinishLarge(FileDownload& download) {
  const bool expanded = download.expansion && download.expansion->Finish();
  if (download.result != TransferResult::TransferOk) return FailTransfer(download);
  const PatchEntry& entry = download.entry;
  const std::string& digest = BodyDigest(download);
  if (digest.size() != 64) {
    Fail(download, messages::kFailedToOpenForVerification, true, "its download cannot be read back");
  } else if (digest != entry.sha256) {
    FailDigest(download, digest);  // the ".gz" stays for inspection
  } else if (download.expansion ? !(expanded && download.expansion->Commit())
                                : !GunzipFile(context_.env, *download.file, download.target, entry.size)) {
    // An expansion on its own thread knows why it failed; this thread's last error is not its.
    const std::string failure = download.expansion ? download.expansion->Failure() : "";
    Fail(download, messages::kFailedToDecompress, true,
         failure.empty() ? ExpansionFailure() : "cannot be expanded in place: " + failure);
  } else {
    ++installed_;
    // The ".gz" is scratch: what was installed came from the stream or was read back from it and
    // checked against the gzip trailer's CRC and the listed size, so an error that the file system
    // held back until closing it changes nothing installed; it is not reported.
    download.file->Close();
    context_.env.Remove(download.temporary);  // one left behind is continued or replaced by the next download
  }
}

bool DownloadFinisher::FinishDelta(FileDownload& download) {
  const PatchEntry& entry = download.entry;
  bool applied = false;
  std::string why = download.why;
  if (download.result == TransferResult::TransferOk) {
    std::unique_ptr<platform::FileMap> patchMap;
    std::string_view patch;
    if (download.memory) {
      patch = download.memory->Bytes();
    } else if ((patchMap = download.file->MapForReading(FetchSize(download)))) {
      patch = {patchMap->Data(), patchMap->Size()};
    }
    const std::string& digest = BodyDigest(download);
    if (patch.empty()) {
      why = "it cannot be read back";
    } else if (digest != download.delta->patchSha256) {
      why = "it has SHA-256 " + digest + ", the delta list names " + download.delta->patchSha256;
    } else if (!ApplyDelta(context_.env, patch, download.target, *download.delta, {entry.size, entry.crc})) {
      why = "it does not give the listed file from the local one";
    } else {
      applied = true;
    }
  }
  if (context_.Cancelled() && !applied) {
    Fail(download, messages::kDownloadUnsuccessful, false, "cancelled");  // a part of the patch stays
    return true;
  }
  if (download.file) {
    download.file.reset();  // closed first: Windows removes no open file
    context_.env.Remove(download.temporary);  // one left behind is replaced by the next download of it
  }
  if (!applied) {
    FallBack(download, why);
    return false;
  }
  ++installed_;
  ++patched_;
  return true;
}

void DownloadFinisher::FallBack(FileDownload& download, const std::string& why) {
  PatchEntry& entry = download.entry;
  context_.log.Add("patch of " + entry.path + " from " + context_.sources[download.source] + " given up (" + why +
                   "): the whole file instead");
  entry.delta = nullptr;
  const std::lock_guard lock(fallbackMutex_);
  fallbacks_.push_back(&entry);
}

void DownloadFinisher::Fail(const FileDownload& download, std::wstring_view text, bool local, const std::string& why) {
  PatchEntry& entry = download.entry;
  entry.failed = true;
  entry.errorText = text;
  ++counts_.failures;
  if (local) ++counts_.localFailures;
  context_.LogFailure("file " + entry.path + (local ? "" : " from " + context_.sources[download.source]) + ": " + why);
}

void DownloadFinisher::FailTransfer(const FileDownload& download) {
  Fail(download, messages::kDownloadUnsuccessful, download.result == TransferResult::TransferFileError, download.why);
}

void DownloadFinisher::FailDigest(const FileDownload& download, const std::string& received) {
  Fail(download, messages::kVerificationFailed, false,
       "its download has SHA-256 " + received + ", the list names " + download.entry.sha256);
}

}  // namespace vexmor
