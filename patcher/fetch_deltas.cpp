#include "patcher/patcher.h"
#include "support/digest/sha256_stream.h"
#include "support/release/served_paths.h"
#include "support/signature/signature.h"

namespace vexmor {

// Without a usable list every file comes whole, as from a tree that has none (most have none, and
// launchers that know no patches read the same tree): only a list that is there and refused is
// worth a line in the log.
std::vector<DeltaEntry> Patcher::FetchDeltas(const std::string& documentsBase, const ReleaseInfo& release,
                                             const std::vector<PatchEntry>& entries) {
  const std::string path = DeltaListPath(release);
  if (path.empty()) return {};
  std::string list;
  std::string signature;
  std::string why;
  if (http_.FetchToMemory(documentsBase + "/" + path, list, &cancelRequested, &why) != TransferResult::TransferOk) {
    // A release of the content-named layout names its list only when it has one.
    if ((release.contentNamed || why != "HTTP 404") && !cancelRequested) log_.Add(path + ": " + why + "; no patches");
    return {};
  }
  if (list.empty() && !release.contentNamed) return {};
  if (release.contentNamed) {
    if (Sha256Hex(list) != release.deltasSha256) {
      log_.Add(path + " does not have the SHA-256 the release names; no patches");
      return {};
    }
  } else {
    if (http_.FetchToMemory(documentsBase + "/deltas.sig", signature, &cancelRequested, &why) != TransferResult::TransferOk) {
      if (!cancelRequested) log_.Add("deltas.sig: " + why + "; no patches");
      return {};
    }
    if (!VerifyDocument(list, signature, config_.publicKey1, config_.publicKey2)) {
      log_.Add("deltas.txt: its signature does not verify; no patches");
      return {};
    }
  }
  std::vector<DeltaEntry> deltas;
  if (!ReadDeltaList(list, deltas).empty() || FindUnlistedDelta(deltas, entries)) {
    log_.Add(path + " cannot be read, or names a file the checksum list does not; no patches");
    return {};
  }
  return deltas;
}

}  // namespace vexmor
