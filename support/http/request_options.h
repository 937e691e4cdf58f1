#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "support/http/body_sink.h"
#include "support/http/rate_limiter.h"
#include "support/http/transfer_progress.h"
#include "support/http/transfer_result.h"
#include "support/http/transfer_settings.h"

namespace vexmor {

// Idle connections a share keeps. libcurl otherwise keeps four per transfer of the multi handle
// that gives one back, five for a lone transfer, and closes the oldest beyond: the connections
// opened while the documents come would be closed by the documents' own transfers before the
// files could use them. Room for a batch's connections and those of the documents and the news.
inline constexpr long kConnectionsKept = 32;

// Options every request of one client has in common: HTTPS only (also after redirects), TLS 1.2
// at least, redirects, the low-speed limit, the trusted certificates, the connections kept, the
// User-Agent, and share when not null.
void SetCommonOptions(CURL* handle, const std::string& url, CURLSH* share, const TransferSettings& settings);

// Sets the proxy of one transfer to url: the environment's, left to libcurl (with no_proxy), else
// the named one (no_proxy still applies), else what the system's settings give the address, with
// the player's own logon for a proxy that asks for one where the system offers it.
void SetProxyOptions(CURL* handle, const std::string& url, const TransferSettings& settings);

// One file transfer's body: where it goes, how many more bytes it may take (a server sending more
// than a signed list says a file has is not sending that file, and must not fill the disk), and
// its turns under the rate limit.
struct BoundedBody {
  // The body of an answer with `from` > 0 is taken only as the range asked for (206), else only
  // as the whole file (200); progress tells the bytes taken, and time held back is not silence.
  BoundedBody(BodySink& sink, std::int64_t room, std::int64_t from, RateLimiter* rateLimit, TransferProgress& progress)
      : sink(sink), room(room), wantedStatus(from > 0 ? 206 : 200), progress(progress) {
    if (rateLimit) turn.emplace(*rateLimit);
  }

  BodySink& sink;
  std::int64_t room;
  const long wantedStatus;
  TransferProgress& progress;
  std::optional<RateTurn> turn;  // none: unlimited
  CURL* handle = nullptr;        // the transfer's, set by SetBodyOptions
  std::int64_t taken = 0;        // body bytes the sink took
  bool held = false;             // paused until turn->Due()
  std::int64_t errorPageRoom = 64 << 10;  // bytes of an answer other than the wanted one still read
};

// Sends the received body to body.sink and reports its progress to body.progress. An answer other
// than the wanted one (an error page) is never the sink's: it is read and dropped up to
// body.errorPageRoom, then ends the transfer with a write error, as does a piece past the room or
// one refused by the sink. Under a rate
// limit a piece not yet due pauses the transfer (body.held); whoever drives it goes on with
// curl_easy_pause(CURLPAUSE_CONT) once body.turn->Due() has come.
void SetBodyOptions(CURL* handle, BoundedBody& body);

// Hands libcurl's progress reports to progress, which may stop the transfer (cancel, stall).
void SetProgressOptions(CURL* handle, TransferProgress& progress);

// Asks for the body from byte `from` on, when above 0.
void SetRangeOptions(CURL* handle, std::int64_t from);

// How a transfer that asked for the body from byte `from` on ended, from libcurl's code and the
// final status: complete only with 200 for the whole body, 206 for the rest of it.
TransferResult ResultOf(CURLcode code, long status, std::int64_t from);

// Why a transfer that asked for the body from byte `from` on did not end complete, in words for the
// launcher's log: a proxy that refused the tunnel or asked for a login (`connectStatus`, its
// answer to CONNECT; 0 without a proxy), the status of an answer other than the one wanted, a
// stall or a cancel, else libcurl's own text of the failure (`errorBuffer`, its
// CURLOPT_ERRORBUFFER, or the code's text). Empty when it ended complete.
std::string FailureText(CURLcode code, long status, long connectStatus, std::int64_t from, const char* errorBuffer,
                        const TransferProgress& progress);

}  // namespace vexmor
