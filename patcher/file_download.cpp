/*
 * Derives what a download fetches and holds from two things: whether it carries a patch and
 * whether its body is in memory. A patch takes precedence over the ".gz" for size, digest and
 * path. A memory body answers both Held and Arrived with its own size.
 */
#include "patcher/file_download.h"

#include "support/digest/sha256_stream.h"
#include "support/http/url_path.h"
#include "support/release/served_paths.h"

namespace vexmor {

std::int64_t FetchSize(const PatchEntry& entry) { return entry.delta ? entry.delta->patchSize : entry.compressedSize; }

// Uses the download's own copy of the patch pointer, so it keeps the patch size after FallBack
// clears the entry's; the entry overload then gives the ".gz" size for the refetch.
std::int64_t FetchSize(const FileDownload& download) {
  return download.delta ? download.delta->patchSize : download.entry.compressedSize;
}

const std::string& FetchDigest(const FileDownload& download) {
  return download.delta ? download.delta->patchSha256 : download.entry.sha256;
}

std::string FetchPath(const FileDownload& download, bool contentNamed) {
  return EncodeUrlPath(download.delta ? PatchFilePath(contentNamed, *download.delta)
                                      : GameFilePath(contentNamed, download.entry));
}

std::int64_t Held(const FileDownload& download) {
  // For a file body, written counts bytes taken into the body, while received counts network bytes
  // across all its transfers.
  return download.memory ? static_cast<std::int64_t>(download.memory->Bytes().size()) : download.written.load();
}

std::int64_t Arrived(const FileDownload& download) {
  return download.memory ? static_cast<std::int64_t>(download.memory->Bytes().size()) : download.received.load();
}

const std::string& BodyDigest(FileDownload& download) {
  // An empty digestHex means not yet taken; StartOver clears it for a new body. A file's digest
  // stream is finished here once, and later calls reuse the text.
  if (download.digestHex.empty()) {
    download.digestHex = download.memory ? Sha256Hex(download.memory->Bytes()) : download.digest->FinishHex();
  }
  return download.digestHex;
}

}  // namespace vexmor
