/*
 * Maps a release and its records to the paths their files are served at. Object builds the
 * "objects/<digest><extension>" form, which the list, game, patch and launcher paths use when the
 * content-named flag is set. Otherwise they fall back to fixed names or listed paths.
 * SignaturePath hashes the document's own text with Sha256Hex.
 */
#include "support/release/served_paths.h"

#include "support/digest/sha256_stream.h"

namespace vexmor {
namespace {

std::string Object(std::string_view digest, std::string_view extension) {
  return "objects/" + std::string(digest) + std::string(extension);
}

}  // namespace

// The document's bytes are hashed, so any change to its text changes its signature path.
std::string SignaturePath(std::string_view document) { return "signatures/" + Sha256Hex(document) + ".sig"; }

std::string EarlierSignaturePath(std::string_view documentName) {
  // Cuts at the last dot; for a name without a dot, rfind's npos makes substr keep the whole name,
  // so "latest" gives "latest.sig".
  return std::string(documentName.substr(0, documentName.rfind('.'))) + ".sig";
}

std::string ChecksumListPath(const ReleaseInfo& release) {
  return release.contentNamed ? Object(release.checksumsSha256, ".txt") : "checksums.txt";
}

std::string DeltaListPath(const ReleaseInfo& release) {
  if (!release.contentNamed) return "deltas.txt";
  return release.deltasSha256.empty() ? std::string() : Object(release.deltasSha256, ".txt");
}

std::string RemovedListPath(const ReleaseInfo& release) {
  // Does not look at contentNamed; ParseReleaseInfo clears removedSha256 outside that layout.
  return release.removedSha256.empty() ? std::string() : Object(release.removedSha256, ".txt");
}

std::string GameFilePath(bool contentNamed, const PatchEntry& entry) {
  return contentNamed ? Object(entry.sha256, ".gz") : "files/" + entry.path + ".gz";
}

std::string PatchFilePath(bool contentNamed, const DeltaEntry& delta) {
  return contentNamed ? Object(delta.patchSha256, ".zst") : DeltaPatchPath(delta);
}

std::string LauncherFilePath(const ReleaseInfo& release) {
  return release.contentNamed ? Object(release.launcherChecksum, ".exe") : "Vexmor.exe";
}

}  // namespace vexmor
