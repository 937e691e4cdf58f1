#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/http/body_sink.h"
#include "support/http/file_request.h"
#include "support/http/transfer_result.h"
#include "support/http/transfer_settings.h"

namespace vexmor {

class SharePool;

// Several HTTPS GET transfers at once through one libcurl multi handle, driven from one thread:
// HTTP/2 streams over one connection where the server offers HTTP/2, otherwise up to
// kBatchConnections HTTP/1.1 connections. Each transfer has the options, limits, stall watchdog
// and result of HttpClient::FetchToFile. Under a rate limit a transfer waits for its turn paused,
// never the thread: Step goes on with the others and resumes it when its turn comes.
class TransferBatch {
 public:
  // HTTP/1.1 connections to one server at most. Object storage often speaks HTTP/1.1 only, and
  // there each round trip brings one file per connection: over a 50 ms round trip 300 small files
  // took the launcher 0.38 of the speed of curl --parallel --parallel-max 16 with 6 connections,
  // 0.52 with 10, 0.60 to 0.67 with 16, 0.71 to 0.82 with 24 and 0.68 with 32 (best of three, on
  // a busy machine; the launcher spends round trips on its documents first). Files in flight stay
  // bounded by the line the download measures, so no transfer falls towards the low-speed limit.
  static constexpr long kBatchConnections = 24;

  struct Ended {
    std::uint64_t id;
    TransferResult result;
    std::string why;  // of a result other than TransferOk, for the log
    std::string contentType;  // the answer's, as its server named it; empty without one
  };

  // How a transfer that finds no free connection gets one.
  enum class NewConnection {
    // Waits for a connection being made, to become its stream should the server speak HTTP/2:
    // many files over one connection.
    WaitForStreams,
    // Opens its own at once: a few documents, each as soon as it can be, whatever the protocol.
    OpenAtOnce,
  };

  // cancelFlag stops every transfer; accumulatedBytes grows by what every transfer receives. The
  // transfers use the connections, TLS sessions and names of a share borrowed from shares, so that
  // they go on over the connections the documents came by (HttpClient::StartBatch).
  TransferBatch(const TransferSettings& settings, SharePool& shares, const std::atomic<bool>* cancelFlag,
                std::atomic<std::int64_t>* accumulatedBytes, NewConnection newConnection = NewConnection::WaitForStreams);
  ~TransferBatch();
  TransferBatch(const TransferBatch&) = delete;
  TransferBatch& operator=(const TransferBatch&) = delete;

  // Starts the transfer the request asks for into sink, which must stay until the transfer has
  // ended, as must the request's counter. A document's transfer has a time limit in all; a file's
  // only the stall and low-speed limits. False when no transfer could be set up (no memory).
  bool Add(std::uint64_t id, const FileRequest& request, BodySink& sink,
           std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

  // Moves every transfer on, waiting up to `wait` for the network (less when a transfer held back
  // under the rate limit is due sooner) when nothing has ended; gives
  // the transfers that ended, each with its sink finished. Once the cancel flag is set, every
  // transfer ends as failed.
  std::vector<Ended> Step(std::chrono::milliseconds wait);

  // Ends one transfer now as failed, its sink finished (what it took stays); false when no
  // transfer has that id. Step does not report it: the caller takes it as ended.
  bool Abandon(std::uint64_t id);

  std::size_t Running() const { return transfers_.size(); }
  // Whether the server was seen to take several transfers over one connection (HTTP/2).
  bool Multiplexing() const { return multiplexing_; }

 private:
  struct Transfer;
  struct Lease;

  // Goes on with the transfers held back under the rate limit whose turn has come; adds those
  // that fail at it to `ended`.
  void ResumeDue(std::vector<Ended>& ended);
  // `wait`, or less when a transfer's turn comes sooner.
  std::chrono::milliseconds WaitUntilNextTurn(std::chrono::milliseconds wait) const;
  // Adds the transfers libcurl reports done to `ended`.
  void Collect(std::vector<Ended>& ended);
  // Whether a transfer that ended with libcurl's `code` went out again (see its comment).
  bool SendAgain(Transfer& transfer, int code);
  Ended End(std::list<Transfer>::iterator transfer, TransferResult result, std::string why);

  const std::unique_ptr<Lease> lease_;  // outlives the handles, which hand their connections back to it
  const TransferSettings& settings_;
  const std::atomic<bool>* cancelFlag_;
  std::atomic<std::int64_t>* accumulatedBytes_;
  const NewConnection newConnection_;
  void* multi_;  // CURLM, kept out of this header
  std::list<Transfer> transfers_;
  bool multiplexing_ = false;
};

}  // namespace vexmor
