#include "support/http/http_client.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include <curl/curl.h>

#include "support/http/arrival_text.h"
#include "support/http/curl_handles.h"
#include "support/http/request_options.h"
#include "support/http/share_pool.h"
#include "support/http/transfer_batch.h"
#include "support/http/transfer_progress.h"

namespace vexmor {
namespace {

void InitCurlOnce() {
  // libcurl's global state must be set up before any handle exists and never concurrently.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

struct MemoryTarget {
  std::string* body;
  std::size_t limit;  // body size at which the transfer is abandoned
};

// Appends a piece of a document to its body, or refuses it past limit bytes in all.
bool AppendBounded(std::string& body, std::size_t limit, const char* data, std::size_t bytes) {
  if (bytes > limit - body.size()) return false;
  // Capacities kept to powers of two (from 64 KiB) end exactly at the limit, itself one, so an
  // endless body holds at most the limit plus, while it moves, the half it grew from. Left to
  // the string, the doubling of odd capacities overshoots the limit by up to half of it again.
  if (body.size() + bytes > body.capacity()) {
    body.reserve(std::max<std::size_t>(std::bit_ceil(body.size() + bytes), 64 * 1024));
  }
  body.append(data, bytes);
  return true;
}

size_t AppendToMemory(char* data, size_t size, size_t count, void* userdata) {
  auto* target = static_cast<MemoryTarget*>(userdata);
  const size_t bytes = size * count;
  // Returning less than was delivered makes libcurl end the transfer with a write error.
  return AppendBounded(*target->body, target->limit, data, bytes) ? bytes : 0;
}

// A document's body in a batch: grows as AppendToMemory lets it, the batch bounds it.
class DocumentBody final : public BodySink {
 public:
  explicit DocumentBody(std::string& body) : body_(body) {}
  bool Take(const char* data, std::size_t size) override {
    return AppendBounded(body_, kMaxMemoryBodyBytes, data, size);
  }
  bool Finish() override { return true; }

 private:
  std::string& body_;
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Ends a transfer at the first byte of its body: only the head is wanted.
size_t RefuseBody(char*, size_t, size_t, void*) { return 0; }

size_t CollectHeader(char* data, size_t size, size_t count, void* userdata) {
  AddHeaderLine(*static_cast<AnswerHead*>(userdata), std::string_view(data, size * count));
  return size * count;
}

const char* HttpVersionName(long version) {
  switch (version) {
    case CURL_HTTP_VERSION_1_0: return "1.0";
    case CURL_HTTP_VERSION_1_1: return "1.1";
    case CURL_HTTP_VERSION_2_0: return "2";
    case CURL_HTTP_VERSION_3: return "3";
    default: return "";
  }
}

// The longest a lone file transfer waits for the network before it looks at its cancel flag again.
constexpr std::chrono::milliseconds kFileStepWait{200};

// Runs a prepared transfer of a whole body; see ResultOf. Tells why it failed in *why, when given,
// with the certificate shown when it was not trusted: an intercepting proxy is told apart by it.
TransferResult Perform(CURL* handle, const TransferSettings& settings, const TransferProgress& progress,
                       std::string* why) {
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
  CURLcode code = curl_easy_perform(handle);
  // A kept connection the server closed as the request went out over it: once more, as a batch
  // does (TransferBatch::SendAgain), over a new connection: the other kept ones have idled as long.
  long connects = 0;
  long headerBytes = 0;
  curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
  curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
  if ((code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) && connects == 0 &&
      headerBytes == 0) {
    errorBuffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    code = curl_easy_perform(handle);
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  long connectStatus = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  if (why) {
    *why = FailureText(code, status, connectStatus, 0, errorBuffer, progress);
    const char* url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    if (code == CURLE_PEER_FAILED_VERIFICATION && url) {
      if (const std::string shown = DescribeUntrustedCertificate(url, settings); !shown.empty()) *why += "; " + shown;
    }
  }
  return ResultOf(code, status, 0);
}

}  // namespace

HttpClient::HttpClient(TransferSettings settings)
    : settings_(std::move(settings)), shares_(std::make_unique<SharePool>()) {
  InitCurlOnce();
}

HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

TransferResult HttpClient::FetchToMemory(const std::string& url, std::string& body, const std::atomic<bool>* cancelFlag,
                                         std::string* why, std::chrono::milliseconds timeout,
                                         std::string* contentType) const {
  // The lease outlives the handle: the handle hands its connection back to the share on cleanup.
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) {
    if (why) *why = "no transfer could be set up";
    return TransferResult::TransferFailed;
  }

  TransferProgress progress(cancelFlag, nullptr, nullptr, settings_.stallTimeout, TransferProgress::Clock::now());
  MemoryTarget target{&body, body.size() + kMaxMemoryBodyBytes};
  SetCommonOptions(handle.get(), url, share.get(), settings_);
  // At least a millisecond: libcurl takes 0 for no limit at all.
  const auto limit = std::max(std::min(timeout, settings_.documentTimeout), std::chrono::milliseconds(1));
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &AppendToMemory);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &target);
  SetProgressOptions(handle.get(), progress);
  const TransferResult result = Perform(handle.get(), settings_, progress, why);
  if (contentType) {
    const char* type = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &type);
    *contentType = type ? type : "";
  }
  return result;
}

TransferResult HttpClient::FetchToFile(const FileRequest& request, platform::File& file,
                                       const std::atomic<bool>* cancelFlag,
                                       std::atomic<std::int64_t>* accumulatedBytes, const BodyObserver& onBody,
                                       std::string* why) const {
  // A batch of one, so that a transfer held back by the rate limit waits paused, with its stall
  // watchdog and cancel flag still looked at, exactly as the transfers of a batch do.
  FileBody sink(file, onBody);
  TransferBatch batch(settings_, *shares_, cancelFlag, accumulatedBytes);
  if (!batch.Add(0, request, sink)) return TransferResult::TransferFailed;
  for (;;) {
    // The batch finishes the sink: the file keeps what arrived, also after a failure.
    for (auto& ended : batch.Step(kFileStepWait)) {
      if (why) *why = std::move(ended.why);
      return ended.result;
    }
  }
}

std::optional<std::int64_t> HttpClient::FetchSize(const std::string& url, const std::atomic<bool>* cancelFlag) const {
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) return std::nullopt;

  TransferProgress progress(cancelFlag, nullptr, nullptr, settings_.stallTimeout, TransferProgress::Clock::now());
  SetCommonOptions(handle.get(), url, share.get(), settings_);
  curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.documentTimeout.count()));
  SetProgressOptions(handle.get(), progress);
  if (Perform(handle.get(), settings_, progress, nullptr) != TransferResult::TransferOk) return std::nullopt;
  curl_off_t length = -1;
  curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return std::nullopt;
  return static_cast<std::int64_t>(length);
}

std::optional<AnswerHead> HttpClient::FetchHead(const std::string& url, const std::vector<std::string>& requestHeaders,
                                                const std::atomic<bool>* cancelFlag, std::string* why) const {
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) {
    if (why) *why = "no transfer could be set up";
    return std::nullopt;
  }
  curl_slist* headerList = nullptr;
  for (const std::string& line : requestHeaders) headerList = curl_slist_append(headerList, line.c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(headerList, &curl_slist_free_all);

  AnswerHead head;
  TransferProgress progress(cancelFlag, nullptr, nullptr, settings_.stallTimeout, TransferProgress::Clock::now());
  SetCommonOptions(handle.get(), url, share.get(), settings_);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.documentTimeout.count()));
  curl_easy_setopt(handle.get(), CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(handle.get(), CURLOPT_HEADERDATA, &head);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &RefuseBody);
  SetProgressOptions(handle.get(), progress);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  const CURLcode code = curl_easy_perform(handle.get());
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &head.status);
  // A body refused at its first byte is the end wanted, not a failure.
  if (head.status == 0 || (code != CURLE_OK && code != CURLE_WRITE_ERROR)) {
    if (why) *why = FailureText(code, head.status, 0, 0, errorBuffer, progress);
    return std::nullopt;
  }
  long version = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_HTTP_VERSION, &version);
  head.httpVersion = HttpVersionName(version);
  return head;
}

std::vector<FetchedDocument> HttpClient::FetchDocuments(const std::vector<TimedUrl>& urls,
                                                        const std::atomic<bool>* cancelFlag,
                                                        const ConnectionsToOpen& open) const {
  std::vector<FetchedDocument> documents(urls.size());
  std::vector<DocumentBody> bodies;
  bodies.reserve(urls.size());
  std::vector<std::string> probeAnswers(open.count > urls.size() ? open.count - urls.size() : 0);
  std::vector<DocumentBody> probeBodies(probeAnswers.begin(), probeAnswers.end());
  // Over HTTP/1.1 each would otherwise wait a round trip for the first connection to tell its
  // protocol before opening its own; over HTTP/2 a few connections more are the price.
  TransferBatch batch(settings_, *shares_, cancelFlag, nullptr, TransferBatch::NewConnection::OpenAtOnce);
  // The documents first: they take the connections already open.
  for (std::size_t i = 0; i < urls.size(); ++i) {
    bodies.emplace_back(documents[i].body);
    const FileRequest request{urls[i].url, 0, static_cast<std::int64_t>(kMaxMemoryBodyBytes), nullptr};
    if (!batch.Add(i, request, bodies.back(), std::min(urls[i].timeLimit, settings_.documentTimeout))) {
      documents[i].why = "no transfer could be set up";
    }
  }
  for (std::size_t i = 0; i < probeBodies.size(); ++i) {
    // An answer that does not come only leaves its connection unopened.
    batch.Add(urls.size() + i, {open.baseUrl + kProbeDocument, 0, 64 << 10, nullptr}, probeBodies[i], kProbeTimeout);
  }
  while (batch.Running() > 0) {
    for (auto& ended : batch.Step(kFileStepWait)) {
      if (ended.id >= urls.size()) continue;
      documents[ended.id].result = ended.result;
      documents[ended.id].why = std::move(ended.why);
      documents[ended.id].contentType = std::move(ended.contentType);
      if (ended.id == 0 && ended.result != TransferResult::TransferOk) {
        for (std::size_t i = 1; i < urls.size() + probeBodies.size(); ++i) {
          if (batch.Abandon(i) && i < urls.size()) documents[i].why = "abandoned";
        }
      }
    }
  }
  for (auto& document : documents) document.multiplexed = batch.Multiplexing();
  return documents;
}

std::unique_ptr<TransferBatch> HttpClient::StartBatch(const std::atomic<bool>* cancelFlag,
                                                     std::atomic<std::int64_t>* accumulatedBytes) const {
  return std::make_unique<TransferBatch>(settings_, *shares_, cancelFlag, accumulatedBytes);
}

bool HttpClient::ProbeServer(const std::string& baseUrl, std::string* why) const {
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) {
    if (why) *why = "no transfer could be set up";
    return false;
  }

  SetCommonOptions(handle.get(), baseUrl + kProbeDocument, share.get(), settings_);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kProbeTimeout).count()));
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  const TransferProgress unwatched(nullptr, nullptr, nullptr, settings_.stallTimeout, TransferProgress::Clock::now());
  return Perform(handle.get(), settings_, unwatched, why) == TransferResult::TransferOk;
}

}  // namespace vexmor
