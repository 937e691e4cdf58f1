#include <chrono>

#include "patcher/patcher.h"
#include "support/paths/text.h"
#include "support/signature/signature.h"

namespace vexmor {

std::wstring Patcher::FetchNews(const std::string& documentsBase) {
  // One limit for both documents: the attempt waits for this task when it ends.
  const auto deadline = std::chrono::steady_clock::now() + config_.newsTimeout;
  auto remaining = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  std::string document;
  std::string signature;
  std::string why;
  if (http_.FetchToMemory(documentsBase + "/news.txt", document, &cancelRequested, &why, remaining()) !=
      TransferResult::TransferOk) {
    why = "news.txt: " + why;
  } else if (http_.FetchToMemory(documentsBase + "/news.sig", signature, &cancelRequested, &why, remaining()) !=
             TransferResult::TransferOk) {
    why = "news.sig: " + why;
  } else if (!VerifyDocument(document, signature, config_.publicKey1, config_.publicKey2)) {
    why = "news.txt: its signature does not verify";
  } else {
    return AnsiToWide(document);
  }
  // Nothing is shown; a later attempt fetches it again.
  log_.Add("news not shown, from " + documentsBase + ": " + why);
  return {};
}

}  // namespace vexmor
