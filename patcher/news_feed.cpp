#include <chrono>

#include "patcher/patcher.h"
#include "support/paths/text.h"

namespace vexmor {

std::wstring Patcher::FetchNews(const std::string& documentsBase) {
  // One limit for the document and its signature: the attempt waits for this task when it ends.
  const auto deadline = std::chrono::steady_clock::now() + config_.newsTimeout;
  std::string document;
  std::string why;
  if (newsHttp_.FetchToMemory(documentsBase + "/news.txt", document, &cancelRequested, &why, config_.newsTimeout) !=
      TransferResult::TransferOk) {
    why = "news.txt: " + why;
  } else if (VerifyServedSignature(newsHttp_, documentsBase, "news.txt", document, why,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()))) {
    return AnsiToWide(document);
  }
  // Nothing is shown; a later attempt fetches it again.
  log_.Add("news not shown, from " + documentsBase + ": " + why);
  return {};
}

}  // namespace vexmor
