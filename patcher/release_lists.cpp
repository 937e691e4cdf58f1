/*
 * Fetches a release's lists in one batch and decides whether its checksum list can be believed.
 * FetchLists builds the URLs in a fixed order (the checksum list, its signature unless the layout
 * is content-named, then the delta list and its signature when there is one) and records deltaAt,
 * the index where the delta documents begin. VouchedChecksumList reads documents[0], and
 * documents[1] as its signature in the earlier layout, and compares the list's digest with the one
 * the release names.
 */
#include <chrono>

#include "patcher/download_admission.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "support/digest/sha256_stream.h"
#include "support/http/arrival_text.h"
#include "support/release/served_paths.h"
#include "support/signature/signature.h"

namespace vexmor {

ReleaseLists Patcher::FetchLists(const std::string& baseUrl, const std::string& documentsBase,
                                 const ReleaseInfo& release, bool openForFiles, bool multiplexing) {
  const auto limit = http_.Settings().fileRateLimit;
  // No connections are set aside for files when this run will not fetch them; otherwise the byte
  // rate is passed on only when a limit is set.
  const std::size_t connections =
      openForFiles ? ConnectionsForFiles(multiplexing, limit ? std::optional(limit->BytesPerSecond()) : std::nullopt)
                   : 0;
  const auto timeLimit = http_.Settings().documentTimeout;
  ReleaseLists lists;
  lists.checksumPath = ChecksumListPath(release);
  lists.deltaPath = DeltaListPath(release);
  std::vector<HttpClient::TimedUrl> urls{{documentsBase + "/" + lists.checksumPath, timeLimit}};
  if (!release.contentNamed) urls.push_back({documentsBase + "/checksums.sig", timeLimit});
  // Taken before the delta URLs are added: the earlier layout gives 2 (list and signature), the
  // content-named one 1, and ReadDeltas reads the delta signature at deltaAt + 1.
  lists.deltaAt = urls.size();
  if (!lists.deltaPath.empty()) urls.push_back({documentsBase + "/" + lists.deltaPath, timeLimit});
  if (!lists.deltaPath.empty() && !release.contentNamed) urls.push_back({documentsBase + "/deltas.sig", timeLimit});

  const auto start = std::chrono::steady_clock::now();
  lists.documents = http_.FetchDocuments(urls, &cancelRequested, {baseUrl, connections});
  // The checksum list's transfer stands for the whole batch; the time and byte count cover every
  // document fetched.
  lists.line.multiplexing = lists.documents[0].multiplexed;
  lists.line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& fetched : lists.documents) lists.line.bytesArrived += static_cast<std::int64_t>(fetched.body.size());
  return lists;
}

std::string Patcher::VouchedChecksumList(const ReleaseLists& lists, const ReleaseInfo& release,
                                         std::wstring_view& failure) {
  auto fetchedText = [&](const FetchedDocument& fetched, const std::string& name) {
    if (fetched.result == TransferResult::TransferOk) return fetched.body;
    // Only the first failure is kept, so a later document's reason never hides the one that ended
    // the attempt.
    if (attemptWhy_.empty()) attemptWhy_ = name + ": " + fetched.why;
    return std::string();
  };
  const FetchedDocument& fetched = lists.documents[0];
  const std::string list = fetchedText(fetched, lists.checksumPath);
  if (list.empty()) {
    failure = messages::kPatchInfoFailed;
    return {};
  }
  // Named by its digest, the list of the content-named layout is vouched for by the signed release
  // document alone; the earlier layout signs it on its own.
  if (!release.contentNamed) {
    const std::string signature = fetchedText(lists.documents[1], "checksums.sig");
    if (signature.empty()) {
      failure = messages::kPatchInfoSignatureFailed;
      return {};
    }
    if (!VerifyDocument(list, signature, config_.publicKey1, config_.publicKey2)) {
      attemptWhy_ = "checksums.txt: its signature does not verify; " + DescribeArrival(200, fetched.contentType, list);
      failure = messages::kPatchInfoVerificationFailed;
      return {};
    }
  }
  // A list of another release than the document names is refused like one whose signature fails.
  if (const std::string digest = Sha256Hex(list); !release.checksumsSha256.empty() && digest != release.checksumsSha256) {
    attemptWhy_ = lists.checksumPath + " has SHA-256 " + digest + ", the release names " + release.checksumsSha256;
    failure = messages::kPatchInfoVerificationFailed;
    return {};
  }
  return list;
}

}  // namespace vexmor
