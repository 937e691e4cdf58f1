#include "patcher/patcher.h"
#include "support/release/served_paths.h"
#include "support/signature/signature.h"

namespace vexmor {

bool Patcher::VerifyServedSignature(const HttpClient& http, const std::string& documentsBase, const std::string& name,
                                    const std::string& document, std::string& why, std::chrono::milliseconds timeout) {
  const auto deadline = timeout == std::chrono::milliseconds::max()
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + timeout;
  auto remaining = [&] {
    if (deadline == std::chrono::steady_clock::time_point::max()) return std::chrono::milliseconds::max();
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  // The signature named by the document's digest never changes, so it cannot belong to another
  // version of the document; a tree of the earlier layout has only the one beside it.
  std::string signature;
  std::string path = SignaturePath(document);
  if (http.FetchToMemory(documentsBase + "/" + path, signature, &cancelRequested, &why, remaining()) !=
      TransferResult::TransferOk) {
    if (why != "HTTP 404" || cancelRequested) {
      why = path + ": " + why;
      return false;
    }
    signature.clear();
    path = EarlierSignaturePath(name);
    if (http.FetchToMemory(documentsBase + "/" + path, signature, &cancelRequested, &why, remaining()) !=
        TransferResult::TransferOk) {
      why = SignaturePath(document) + " and " + path + ": " + why;
      return false;
    }
  }
  if (!VerifyDocument(document, signature, config_.publicKey1, config_.publicKey2)) {
    why = name + ": its signature (" + path + ") does not verify";
    return false;
  }
  return true;
}

}  // namespace vexmor
