#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "support/http/answer_head.h"
#include "support/http/body_sink.h"
#include "support/http/file_request.h"
#include "support/http/transfer_result.h"
#include "support/http/transfer_settings.h"

namespace vexmor {

class SharePool;
class TransferBatch;

// A document fetched into memory larger than this ends the transfer as failed, so that a server
// sending without end cannot exhaust the launcher's memory. The largest real document (the
// checksum list) is far below it. A power of two, so that the body's growth ends exactly at it.
inline constexpr std::size_t kMaxMemoryBodyBytes = std::size_t{64} << 20;

// The server probe gives up after this long, whatever it has received.
inline constexpr std::chrono::seconds kProbeTimeout{5};
// The document whose status decides whether an update address is usable.
inline constexpr const char* kProbeDocument = "/cdn_status.txt";

// A document fetched beside others: as FetchToMemory gives it.
struct FetchedDocument {
  TransferResult result = TransferResult::TransferFailed;
  std::string body;
  std::string why;  // empty when it did not fail
  std::string contentType;  // as the server named it; empty without one
  // Whether the server took transfers of this fetch as streams of one connection (HTTP/2).
  bool multiplexed = false;
};

// Connections to open beside documents (see HttpClient::FetchDocuments).
struct ConnectionsToOpen {
  std::string baseUrl;
  std::size_t count = 0;
};

// HTTPS GET transfers over libcurl. Each transfer has a handle of its own; the client keeps
// connections, TLS sessions and resolved names between transfers. Safe to use from several threads
// at once (the update worker and the news task).
class HttpClient {
 public:
  explicit HttpClient(TransferSettings settings);
  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // Appends the body of url to body (also an error page, also when the transfer fails midway).
  // Redirects are followed, to https addresses only and at most 5 times. Stops when cancelFlag is
  // set, nothing arrives for the stall timeout, the transfer falls below the low speed, or it has
  // taken the document timeout or `timeout`, whichever is shorter, in all. When given, *why is set
  // to why the transfer failed (empty when it did not), for the launcher's log; *contentType to the
  // answer's Content-Type (empty when it names none), to say what came in place of a document.
  TransferResult FetchToMemory(const std::string& url, std::string& body, const std::atomic<bool>* cancelFlag,
                               std::string* why = nullptr,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds::max(),
                               std::string* contentType = nullptr) const;

  // Fetches the documents side by side, each as FetchToMemory does, within `timeLimit` each, and
  // gives them in the order of urls once every one has ended; once the first fails, the others
  // are abandoned (failed, "abandoned"): they are of no use without it. Over HTTP/2 they are
  // streams of one connection; over HTTP/1.1 each takes a free connection or opens one. With
  // open.count above the documents' count, that many connections to the server at open.baseUrl
  // are opened in all, each by one more fetch of its probe document, whose answer counts for
  // nothing: the transfers that follow on this thread (the files) find them open.
  struct TimedUrl {
    std::string url;
    std::chrono::milliseconds timeLimit;
  };
  std::vector<FetchedDocument> FetchDocuments(const std::vector<TimedUrl>& urls, const std::atomic<bool>* cancelFlag,
                                              const ConnectionsToOpen& open = {}) const;

  // Writes the body the request asks for to an open file (from a platform Env), at its current
  // position; the file keeps what arrived when the transfer fails. Only the body of a 200 (206 for
  // a range) is the file's: an error page is a failed transfer that took and counted nothing. The request's fileBytes and
  // accumulatedBytes (may be null) follow it as FileRequest says. A body that grows past
  // request.maxBytes fails, so that a server cannot fill the disk with a file whose size is known
  // beforehand. A transfer below the low speed of the settings fails. onBody, when given, is shown
  // every piece of the body as it is written, in order, so the caller can digest or expand the
  // file without reading it back. TransferFileError when the file system refused a write (a full
  // disk), with the system's text in *why; opening the file is the caller's. *why otherwise as for
  // FetchToMemory.
  TransferResult FetchToFile(const FileRequest& request, platform::File& file, const std::atomic<bool>* cancelFlag,
                             std::atomic<std::int64_t>* accumulatedBytes, const BodyObserver& onBody = {},
                             std::string* why = nullptr) const;

  // The length of url's body as a HEAD request tells it, after redirects; nullopt when the request
  // fails, the final status is not 200 or the server names no length. Limits as for documents.
  std::optional<std::int64_t> FetchSize(const std::string& url, const std::atomic<bool>* cancelFlag) const;

  // The head of url's answer to a GET with the given request header lines ("Range: bytes=0-0"),
  // after redirects; the transfer ends at the first byte of the body. nullopt when no answer came,
  // with the reason in *why when given. Limits as for documents.
  std::optional<AnswerHead> FetchHead(const std::string& url, const std::vector<std::string>& requestHeaders,
                                      const std::atomic<bool>* cancelFlag, std::string* why = nullptr) const;

  // Several transfers at once, over this client's connections (see TransferBatch).
  std::unique_ptr<TransferBatch> StartBatch(const std::atomic<bool>* cancelFlag,
                                            std::atomic<std::int64_t>* accumulatedBytes) const;

  const TransferSettings& Settings() const { return settings_; }

  // Whether baseUrl + kProbeDocument answers 200 (after redirects) within kProbeTimeout. Not
  // cancellable. *why as for FetchToMemory.
  bool ProbeServer(const std::string& baseUrl, std::string* why = nullptr) const;

 private:
  TransferSettings settings_;
  std::unique_ptr<SharePool> shares_;
};

}  // namespace vexmor
