#include "patcher/patcher.h"
#include "support/signature/signature.h"

namespace vexmor {

// Silent throughout: without a usable list every file comes whole, as from a tree that has none
// (most have none, and launchers that know no patches read the same tree).
std::vector<DeltaEntry> Patcher::FetchDeltas(const std::string& documentsBase, const std::vector<PatchEntry>& entries) {
  std::string list;
  std::string signature;
  if (http_.FetchToMemory(documentsBase + "/deltas.txt", list, &cancelRequested) != TransferResult::TransferOk ||
      list.empty() ||
      http_.FetchToMemory(documentsBase + "/deltas.sig", signature, &cancelRequested) != TransferResult::TransferOk ||
      !VerifyDocument(list, signature, config_.publicKey1, config_.publicKey2)) {
    return {};
  }
  std::vector<DeltaEntry> deltas;
  if (!ReadDeltaList(list, deltas).empty() || FindUnlistedDelta(deltas, entries)) return {};
  return deltas;
}

}  // namespace vexmor
