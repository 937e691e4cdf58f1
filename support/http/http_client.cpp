#include "support/http/http_client.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include <curl/curl.h>

#include "platform/system/certificate_store.h"
#include "support/http/curl_handles.h"
#include "support/http/share_pool.h"
#include "support/http/transfer_progress.h"

namespace vexmor {
namespace {

void InitCurlOnce() {
  // libcurl's global state must be set up before any handle exists and never concurrently.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// More than any mirror setup needs; a redirect loop ends here rather than at libcurl's 30.
constexpr long kMaxRedirects = 5;

constexpr std::size_t kFileBufferBytes = 64 * 1024;  // kept below malloc's threshold for mapping memory per allocation

struct MemoryTarget {
  std::string* body;
  std::size_t limit;  // body size at which the transfer is abandoned
};

size_t AppendToMemory(char* data, size_t size, size_t count, void* userdata) {
  auto* target = static_cast<MemoryTarget*>(userdata);
  const size_t bytes = size * count;
  // Returning less than was delivered makes libcurl end the transfer with a write error.
  if (bytes > target->limit - target->body->size()) return 0;
  // Capacities kept to powers of two (from 64 KiB) end exactly at the limit, itself one, so an
  // endless body holds at most the limit plus, while it moves, the half it grew from. Left to
  // the string, the doubling of odd capacities overshoots the limit by up to half of it again.
  std::string& body = *target->body;
  if (body.size() + bytes > body.capacity()) {
    body.reserve(std::max<std::size_t>(std::bit_ceil(body.size() + bytes), 64 * 1024));
  }
  body.append(data, bytes);
  return bytes;
}

// Collects the pieces libcurl delivers (16 KiB at most) into fewer, larger writes; a small file is
// written once, at the end.
class FileTarget {
 public:
  FileTarget(platform::File& file, std::int64_t room, const BodyObserver& onBody)
      : file_(file),
        room_(room),
        onBody_(onBody),
        buffer_(std::make_unique_for_overwrite<char[]>(kFileBufferBytes)) {}

  // False ends the transfer: the body grew past its bound, or the file refused the bytes.
  bool Take(const char* data, std::size_t size) {
    if (static_cast<std::int64_t>(size) > room_) return false;
    room_ -= static_cast<std::int64_t>(size);
    if (buffered_ + size > kFileBufferBytes && !Flush()) return false;
    if (size >= kFileBufferBytes) {
      if (!file_.Write(data, size)) return false;
    } else {
      std::memcpy(buffer_.get() + buffered_, data, size);
      buffered_ += size;
    }
    if (onBody_) onBody_(data, size);
    return true;
  }

  bool Flush() {
    const bool written = buffered_ == 0 || file_.Write(buffer_.get(), buffered_);
    buffered_ = 0;
    return written;
  }

 private:
  platform::File& file_;
  std::int64_t room_;  // bytes the body may still add
  const BodyObserver& onBody_;
  const std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* userdata) {
  // Returning less than was delivered makes libcurl end the transfer with a write error.
  return static_cast<FileTarget*>(userdata)->Take(data, size * count) ? size * count : 0;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

int ReportProgress(void* clientp, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* progress = static_cast<TransferProgress*>(clientp);
  return progress->Report(received, TransferProgress::Clock::now()) ? 0 : 1;
}

// Runs a prepared transfer; TransferOk only when it completed with a final status of 200.
TransferResult Perform(CURL* handle) {
  if (curl_easy_perform(handle) != CURLE_OK) return TransferResult::TransferFailed;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status == 200 ? TransferResult::TransferOk : TransferResult::TransferFailed;
}

// Options every request of one client has in common.
void SetCommonOptions(CURL* handle, const std::string& url, CURLSH* share, const TransferSettings& settings) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // HTTPS only, also after a redirect: a signed address must not lead to plain HTTP, to another
  // protocol or to a local service.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.lowSpeedBytesPerSecond));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedWindow.count()));
  if (share) curl_easy_setopt(handle, CURLOPT_SHARE, share);
  const std::string& caBundle = settings.caBundle;
  if (!caBundle.empty()) {
    curl_blob blob{const_cast<char*>(caBundle.data()), caBundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  } else if (platform::TransfersNeedSystemStore()) {
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
}

void SetProgressOptions(CURL* handle, TransferProgress& progress) {
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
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
                                         std::chrono::milliseconds timeout) const {
  // The lease outlives the handle: the handle hands its connection back to the share on cleanup.
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) return TransferResult::TransferFailed;

  TransferProgress progress(cancelFlag, nullptr, nullptr, settings_.stallTimeout, TransferProgress::Clock::now());
  MemoryTarget target{&body, body.size() + kMaxMemoryBodyBytes};
  SetCommonOptions(handle.get(), url, share.get(), settings_);
  // At least a millisecond: libcurl takes 0 for no limit at all.
  const auto limit = std::max(std::min(timeout, settings_.documentTimeout), std::chrono::milliseconds(1));
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &AppendToMemory);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &target);
  SetProgressOptions(handle.get(), progress);
  return Perform(handle.get());
}

TransferResult HttpClient::FetchToFile(const std::string& url, platform::File& file,
                                       const std::atomic<bool>* cancelFlag, std::atomic<std::int64_t>* currentBytes,
                                       std::atomic<std::int64_t>* accumulatedBytes, std::int64_t maxBytes,
                                       const BodyObserver& onBody) const {
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) return TransferResult::TransferFailed;

  TransferProgress progress(cancelFlag, currentBytes, accumulatedBytes, settings_.stallTimeout,
                            TransferProgress::Clock::now());
  SetCommonOptions(handle.get(), url, share.get(), settings_);
  FileTarget target(file, maxBytes, onBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &target);
  SetProgressOptions(handle.get(), progress);
  const TransferResult result = Perform(handle.get());
  // The last collected bytes reach the file only now, also after a failure: the file keeps what
  // arrived. A failure to write them is a short write too.
  if (!target.Flush()) return TransferResult::TransferFailed;
  return result;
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
  if (Perform(handle.get()) != TransferResult::TransferOk) return std::nullopt;
  curl_off_t length = -1;
  curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return std::nullopt;
  return static_cast<std::int64_t>(length);
}

bool HttpClient::ProbeServer(const std::string& baseUrl) const {
  const SharePool::Lease share = shares_->Borrow();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) return false;

  SetCommonOptions(handle.get(), baseUrl + kProbeDocument, share.get(), settings_);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(kProbeTimeout).count()));
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  return Perform(handle.get()) == TransferResult::TransferOk;
}

}  // namespace vexmor
