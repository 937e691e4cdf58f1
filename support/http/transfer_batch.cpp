#include "support/http/transfer_batch.h"

#include <algorithm>

#include <curl/curl.h>

#include "support/http/arrival_text.h"
#include "support/http/curl_handles.h"
#include "support/http/request_options.h"
#include "support/http/share_pool.h"
#include "support/http/transfer_progress.h"

namespace vexmor {

struct TransferBatch::Transfer {
  Transfer(std::uint64_t id, const FileRequest& request, BodySink& sink, const TransferSettings& settings,
           const std::atomic<bool>* cancelFlag, std::atomic<std::int64_t>* accumulatedBytes)
      : id(id),
        from(request.from),
        progress(cancelFlag, request.fileBytes, accumulatedBytes, settings.stallTimeout, TransferProgress::Clock::now(),
                 request.from),
        body(sink, request.maxBytes, request.from, settings.fileRateLimit.get(), progress) {}

  std::uint64_t id;
  std::int64_t from;
  TransferProgress progress;
  BoundedBody body;
  CurlEasyPtr handle;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  bool sentAgain = false;
};

struct TransferBatch::Lease {
  SharePool::Lease share;
};

namespace {

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

}  // namespace

TransferBatch::TransferBatch(const TransferSettings& settings, SharePool& shares, const std::atomic<bool>* cancelFlag,
                             std::atomic<std::int64_t>* accumulatedBytes, NewConnection newConnection)
    : lease_(new Lease{shares.Borrow()}),
      settings_(settings),
      cancelFlag_(cancelFlag),
      accumulatedBytes_(accumulatedBytes),
      newConnection_(newConnection),
      multi_(curl_multi_init()) {
  if (!multi_) return;
  // HTTP/2 streams share one connection (libcurl's default); without HTTP/2 a few connections.
  curl_multi_setopt(Multi(multi_), CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  curl_multi_setopt(Multi(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, kBatchConnections);
  curl_multi_setopt(Multi(multi_), CURLMOPT_MAXCONNECTS, kConnectionsKept);
}

TransferBatch::~TransferBatch() {
  for (auto& transfer : transfers_) curl_multi_remove_handle(Multi(multi_), transfer.handle.get());
  transfers_.clear();
  if (multi_) curl_multi_cleanup(Multi(multi_));
}

bool TransferBatch::Add(std::uint64_t id, const FileRequest& request, BodySink& sink,
                        std::optional<std::chrono::milliseconds> timeLimit) {
  if (!multi_) return false;
  auto& transfer = transfers_.emplace_back(id, request, sink, settings_, cancelFlag_, accumulatedBytes_);
  transfer.handle.reset(curl_easy_init());
  CURL* handle = transfer.handle.get();
  if (!handle) {
    transfers_.pop_back();
    return false;
  }
  SetCommonOptions(handle, request.url, lease_->share.get(), settings_);
  SetRangeOptions(handle, request.from);
  // At least a millisecond: libcurl takes 0 for no limit at all.
  if (timeLimit) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(*timeLimit, std::chrono::milliseconds(1)).count()));
  }
  curl_easy_setopt(handle, CURLOPT_PIPEWAIT, newConnection_ == NewConnection::WaitForStreams ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  SetBodyOptions(handle, transfer.body);
  if (curl_multi_add_handle(Multi(multi_), handle) != CURLM_OK) {
    transfers_.pop_back();
    return false;
  }
  return true;
}

std::vector<TransferBatch::Ended> TransferBatch::Step(std::chrono::milliseconds wait) {
  std::vector<Ended> ended;
  if (cancelFlag_ && cancelFlag_->load(std::memory_order_relaxed)) {
    // Also the transfers still waiting for a connection, which no progress report would stop.
    while (!transfers_.empty()) ended.push_back(End(transfers_.begin(), TransferResult::TransferFailed, "cancelled"));
    return ended;
  }
  int running = 0;
  ResumeDue(ended);
  curl_multi_perform(Multi(multi_), &running);
  Collect(ended);
  if (!ended.empty() || transfers_.empty()) return ended;
  curl_multi_poll(Multi(multi_), nullptr, 0, static_cast<int>(WaitUntilNextTurn(wait).count()), nullptr);
  ResumeDue(ended);
  curl_multi_perform(Multi(multi_), &running);
  Collect(ended);
  return ended;
}

void TransferBatch::ResumeDue(std::vector<Ended>& ended) {
  const auto now = RateLimiter::Clock::now();
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    const auto transfer = it++;
    if (!transfer->body.held || transfer->body.turn->Due() > now) continue;
    // libcurl hands the held piece over again from within this call; the body may hold it anew.
    // A piece the body refuses there (a short write) fails the transfer here.
    transfer->body.held = false;
    if (const CURLcode code = curl_easy_pause(transfer->handle.get(), CURLPAUSE_CONT); code != CURLE_OK) {
      ended.push_back(End(transfer, TransferResult::TransferFailed, curl_easy_strerror(code)));
    }
  }
}

std::chrono::milliseconds TransferBatch::WaitUntilNextTurn(std::chrono::milliseconds wait) const {
  const auto now = RateLimiter::Clock::now();
  for (const auto& transfer : transfers_) {
    if (!transfer.body.held) continue;
    // Rounded up: waking before the turn would only find it not yet due.
    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                              std::max(transfer.body.turn->Due() - now, RateLimiter::Clock::duration::zero())));
  }
  return wait;
}

void TransferBatch::Collect(std::vector<Ended>& ended) {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* done = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
    if (SendAgain(*done, message->data.result)) continue;
    long status = 0;
    curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    const TransferResult result = ResultOf(message->data.result, status, done->from);
    long connectStatus = 0;
    curl_easy_getinfo(message->easy_handle, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    std::string why =
        FailureText(message->data.result, status, connectStatus, done->from, done->errorBuffer, done->progress);
    const char* url = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_EFFECTIVE_URL, &url);
    if (message->data.result == CURLE_PEER_FAILED_VERIFICATION && url) {
      if (const std::string shown = DescribeUntrustedCertificate(url, settings_); !shown.empty()) why += "; " + shown;
    }
    const char* type = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_CONTENT_TYPE, &type);
    std::string contentType = type ? type : "";  // the handle's, gone with it
    if (message->data.result == CURLE_OK) {
      long version = 0;
      curl_easy_getinfo(message->easy_handle, CURLINFO_HTTP_VERSION, &version);
      if (version >= CURL_HTTP_VERSION_2_0) multiplexing_ = true;
    }
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (&*it == done) {
        ended.push_back(End(it, result, std::move(why)));
        ended.back().contentType = std::move(contentType);
        break;
      }
    }
  }
}

bool TransferBatch::SendAgain(Transfer& transfer, int code) {
  // A kept connection the server closed as the request went out over it (its idle time ran out)
  // fails the request before any answer. Such a request goes out once more, over a new connection
  // (the other kept ones have idled as long): the address is not at fault. libcurl does so itself
  // only in some of these cases.
  const bool connectionLost = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
  long connects = 0;
  curl_easy_getinfo(transfer.handle.get(), CURLINFO_NUM_CONNECTS, &connects);
  long headerBytes = 0;
  curl_easy_getinfo(transfer.handle.get(), CURLINFO_HEADER_SIZE, &headerBytes);
  if (!connectionLost || connects != 0 || headerBytes != 0 || transfer.body.taken != 0 || transfer.sentAgain) {
    return false;
  }
  transfer.sentAgain = true;
  transfer.errorBuffer[0] = '\0';
  curl_easy_setopt(transfer.handle.get(), CURLOPT_FRESH_CONNECT, 1L);
  curl_multi_remove_handle(Multi(multi_), transfer.handle.get());
  return curl_multi_add_handle(Multi(multi_), transfer.handle.get()) == CURLM_OK;
}

bool TransferBatch::Abandon(std::uint64_t id) {
  for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
    if (it->id == id) {
      End(it, TransferResult::TransferFailed, "abandoned");
      return true;
    }
  }
  return false;
}

TransferBatch::Ended TransferBatch::End(std::list<Transfer>::iterator transfer, TransferResult result,
                                        std::string why) {
  curl_multi_remove_handle(Multi(multi_), transfer->handle.get());
  // The last collected bytes reach their place only now, also after a failure; failing to keep
  // them is a short write too. A body the file system refused is the file's failure, not the
  // transfer's: libcurl calls it "Failure writing output to destination", the system says why.
  const bool kept = transfer->body.sink.Finish();
  if (std::string refusal = transfer->body.sink.Refusal(); !refusal.empty()) {
    result = TransferResult::TransferFileError;
    why = std::move(refusal);
  } else if (!kept && result != TransferResult::TransferFailed) {
    result = TransferResult::TransferFailed;
    why = "the body could not be written";
  }
  Ended ended{transfer->id, result, std::move(why), {}};
  transfers_.erase(transfer);
  return ended;
}

}  // namespace vexmor
