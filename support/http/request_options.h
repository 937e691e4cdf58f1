#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <curl/curl.h>

#include "support/http/body_sink.h"
#include "support/http/transfer_progress.h"
#include "support/http/transfer_result.h"
#include "support/http/transfer_settings.h"

namespace vexmor {

// Options every request of one client has in common: HTTPS only (also after redirects), TLS 1.2
// at least, redirects, the low-speed limit, the trusted certificates, and share when not null.
void SetCommonOptions(CURL* handle, const std::string& url, CURLSH* share, const TransferSettings& settings);

// A body and how many more bytes it may take: a server sending more than a signed list says a
// file has is not sending that file, and must not fill the disk.
struct BoundedBody {
  BodySink& sink;
  std::int64_t room;
  // Each piece waits for its turn under this limit, when given (TransferSettings::fileRateLimit),
  // until cancelFlag is set.
  RateLimiter* rateLimit = nullptr;
  const std::atomic<bool>* cancelFlag = nullptr;
};

// Sends the received body to body; a piece past its room, one the sink refuses, or a cancel while
// it waits for the rate limit ends the transfer with a write error.
void SetBodyOptions(CURL* handle, BoundedBody& body);

// Hands libcurl's progress reports to progress, which may stop the transfer (cancel, stall).
void SetProgressOptions(CURL* handle, TransferProgress& progress);

// Asks for the body from byte `from` on, when above 0.
void SetRangeOptions(CURL* handle, std::int64_t from);

// How a transfer that asked for the body from byte `from` on ended, from libcurl's code and the
// final status: complete only with 200 for the whole body, 206 for the rest of it.
TransferResult ResultOf(CURLcode code, long status, std::int64_t from);

}  // namespace vexmor
