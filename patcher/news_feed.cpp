#include <chrono>

#include "patcher/patcher.h"
#include "support/paths/text.h"
#include "support/signature/signature.h"

namespace vexmor {

std::wstring Patcher::FetchNews(const std::string& documentsBase) {
  // Side by side, so the limit of each is one for both: the attempt waits for this task when it ends.
  const std::vector<FetchedDocument> fetched = newsHttp_.FetchDocuments(
      {{documentsBase + "/news.txt", config_.newsTimeout}, {documentsBase + "/news.sig", config_.newsTimeout}},
      &cancelRequested);
  std::string why;
  if (fetched[0].result != TransferResult::TransferOk) {
    why = "news.txt: " + fetched[0].why;
  } else if (fetched[1].result != TransferResult::TransferOk) {
    why = "news.sig: " + fetched[1].why;
  } else if (!VerifyDocument(fetched[0].body, fetched[1].body, config_.publicKey1, config_.publicKey2)) {
    why = "news.txt: its signature does not verify";
  } else {
    return AnsiToWide(fetched[0].body);
  }
  // Nothing is shown; a later attempt fetches it again.
  log_.Add("news not shown, from " + documentsBase + ": " + why);
  return {};
}

}  // namespace vexmor
