#include "patcher/patcher.h"
#include "support/digest/sha256_stream.h"
#include "support/signature/signature.h"

namespace vexmor {

// Without a usable list every file comes whole, as from a tree that has none (most have none, and
// launchers that know no patches read the same tree): only a list that is there and refused is
// worth a line in the log.
std::vector<DeltaEntry> Patcher::ReadDeltas(const ReleaseInfo& release, const ReleaseLists& lists,
                                            const std::vector<PatchEntry>& entries) {
  if (lists.deltaPath.empty()) return {};
  const std::string& path = lists.deltaPath;
  const FetchedDocument& list = lists.documents[lists.deltaAt];
  const FetchedDocument* signature = release.contentNamed ? nullptr : &lists.documents[lists.deltaAt + 1];
  if (list.result != TransferResult::TransferOk) {
    // A release of the content-named layout names its list only when it has one.
    if ((release.contentNamed || list.why != "HTTP 404") && !cancelRequested) {
      log_.Add(path + ": " + list.why + "; no patches");
    }
    return {};
  }
  if (list.body.empty() && !release.contentNamed) return {};
  if (release.contentNamed) {
    if (Sha256Hex(list.body) != release.deltasSha256) {
      log_.Add(path + " does not have the SHA-256 the release names; no patches");
      return {};
    }
  } else {
    if (signature->result != TransferResult::TransferOk) {
      if (!cancelRequested) log_.Add("deltas.sig: " + signature->why + "; no patches");
      return {};
    }
    if (!VerifyDocument(list.body, signature->body, config_.publicKey1, config_.publicKey2)) {
      log_.Add("deltas.txt: its signature does not verify; no patches");
      return {};
    }
  }
  std::vector<DeltaEntry> deltas;
  if (!ReadDeltaList(list.body, deltas).empty() || FindUnlistedDelta(deltas, entries)) {
    log_.Add(path + " cannot be read, or names a file the checksum list does not; no patches");
    return {};
  }
  return deltas;
}

}  // namespace vexmor
