#include "patcher/patcher.h"
#include "support/paths/text.h"

namespace vexmor {

std::wstring Patcher::FetchNews(const std::string& documentsBase) {
  // One limit for the document and its signature: the attempt waits for this task when it ends.
  std::string document;
  std::string why;
  if (FetchSignedDocument(documentsBase, "news.txt", document, why, config_.newsTimeout)) return AnsiToWide(document);
  // Nothing is shown; a later attempt fetches it again.
  log_.Add("news not shown, from " + documentsBase + ": " + why);
  return {};
}

}  // namespace vexmor
