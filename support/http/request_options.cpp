#include "support/http/request_options.h"

#include <algorithm>
#include <cstdint>

#include "platform/system/certificate_store.h"
#include "platform/system/socket_buffer.h"
#include "support/http/proxy_options.h"

namespace vexmor {
namespace {

// More than any mirror setup needs; a redirect loop ends here rather than at libcurl's 30.
constexpr long kMaxRedirects = 5;

// The smallest receive buffer libcurl takes.
constexpr std::int64_t kMinPieceBytes = 1024;

// The size travels as the callback's pointer, so that no object has to outlive the connection.
int SetReceiveBuffer(void* clientp, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  // A system that refuses leaves its own buffer: the limit still holds on average.
  platform::SetReceiveBuffer(static_cast<std::uintptr_t>(socket), static_cast<int>(reinterpret_cast<std::intptr_t>(clientp)));
  return CURL_SOCKOPT_OK;
}

int ReportProgress(void* clientp, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* progress = static_cast<TransferProgress*>(clientp);
  return progress->Report(received, TransferProgress::Clock::now()) ? 0 : 1;
}

int ReportBodyProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* body = static_cast<BoundedBody*>(clientp);
  return body->progress.Report(body->taken, TransferProgress::Clock::now(), body->held) ? 0 : 1;
}

size_t WriteToBody(char* data, size_t size, size_t count, void* userdata) {
  auto* body = static_cast<BoundedBody*>(userdata);
  const size_t bytes = size * count;
  // Bodies of redirects are never delivered, so the status is the final one.
  long status = 0;
  curl_easy_getinfo(body->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != body->wantedStatus) {
    // A short error page is read and dropped, so that its connection stays open for the next
    // transfer (refusing it closes the connection); a long one ends the transfer.
    if (static_cast<std::int64_t>(bytes) > body->errorPageRoom) return 0;
    body->errorPageRoom -= static_cast<std::int64_t>(bytes);
    return bytes;
  }
  if (static_cast<std::int64_t>(bytes) > body->room) return 0;
  // Holding the piece back leaves the connection unread, so the server slows down to the rate,
  // while the loop driving the transfer goes on with the others.
  body->held = body->turn && !body->turn->Admit(static_cast<std::int64_t>(bytes), RateLimiter::Clock::now());
  if (body->held) return CURL_WRITEFUNC_PAUSE;
  body->room -= static_cast<std::int64_t>(bytes);
  // Returning less than was delivered makes libcurl end the transfer with a write error.
  if (!body->sink.Take(data, bytes)) return 0;
  body->taken += static_cast<std::int64_t>(bytes);
  return bytes;
}

}  // namespace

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
  curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, kConnectionsKept);
  if (!settings.userAgent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.userAgent.c_str());
  SetProxyOptions(handle, url, settings);
  // Every connection, also those the documents open first: the files' transfers go on over them.
  if (settings.receiveBufferBytes > 0) {
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &SetReceiveBuffer);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, reinterpret_cast<void*>(std::intptr_t{settings.receiveBufferBytes}));
  }
  const std::string& caBundle = settings.caBundle;
  if (!caBundle.empty()) {
    curl_blob blob{const_cast<char*>(caBundle.data()), caBundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  } else if (platform::TransfersNeedSystemStore()) {
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
}

void SetBodyOptions(CURL* handle, BoundedBody& body) {
  body.handle = handle;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteToBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &body);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportBodyProgress);
  // A paused HTTP/2 stream is not a paused connection: libcurl 7.88 reads on into the stream's
  // window (32 MiB), so the line would not be held to the limit. A paused HTTP/1.1 transfer leaves
  // its connection unread, and TCP holds the server back.
  if (!body.turn) return;
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // libcurl reads no faster than the whole limit on one transfer, beside the limiter's turns.
  curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(body.turn->BytesPerSecond()));
  // Pieces of at most a quarter of a second at the limit, so that progress moves several times a
  // second also at the lowest limits; libcurl's usual 16 KiB is a second's worth at 16 KiB/s.
  const std::int64_t quarterSecond = body.turn->BytesPerSecond() / 4;
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE,
                   static_cast<long>(std::clamp<std::int64_t>(quarterSecond, kMinPieceBytes, CURL_MAX_WRITE_SIZE)));
}

void SetRangeOptions(CURL* handle, std::int64_t from) {
  if (from > 0) curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(from));
}

TransferResult ResultOf(CURLcode code, long status, std::int64_t from) {
  // libcurl refuses an answer that is not the range asked for (the whole file, or another range)
  // before handing on any of its body.
  if (code == CURLE_RANGE_ERROR && from > 0) return TransferResult::TransferRangeIgnored;
  if (code != CURLE_OK) return TransferResult::TransferFailed;
  return status == (from > 0 ? 206 : 200) ? TransferResult::TransferOk : TransferResult::TransferFailed;
}

std::string FailureText(CURLcode code, long status, long connectStatus, std::int64_t from, const char* errorBuffer,
                        const TransferProgress& progress) {
  const long wanted = from > 0 ? 206 : 200;
  if (code == CURLE_OK && status == wanted) return {};
  // The proxy's own answer to the tunnel, not the server's: said as such, or it reads as the server's.
  if (code != CURLE_OK && connectStatus == 407) {
    return "the proxy asks for a login (HTTP 407 to CONNECT), which the launcher could not give: name the proxy "
           "with its user and password (--proxy http://user:password@host:port) or ask the network's administrator";
  }
  if (code != CURLE_OK && connectStatus != 0 && (connectStatus < 200 || connectStatus > 299)) {
    return "the proxy refused the tunnel to the server (HTTP " + std::to_string(connectStatus) + " to CONNECT)";
  }
  if (code == CURLE_RANGE_ERROR && from > 0) return "the whole file came instead of the range asked for";
  // An error page ends as a complete answer with its status, or, when long, is refused, which
  // libcurl reports as a write error.
  if (status != 0 && status != wanted && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
    return "HTTP " + std::to_string(status);
  }
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    if (!progress.Stalled()) return "cancelled";
    return "nothing arrived for " + std::to_string(progress.StallTimeout().count() / 1000) + " s";
  }
  // The buffer says more than the code's text, with the host and the system's reason.
  return errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code);
}

void SetProgressOptions(CURL* handle, TransferProgress& progress) {
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
}

}  // namespace vexmor
