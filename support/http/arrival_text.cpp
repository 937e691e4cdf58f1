/*
 * Builds one-line log text that explains a failed download. DescribeArrival sums up an unexpected
 * answer and flags an HTML page. DescribeUntrustedCertificate connects again only to read whom the
 * rejected certificate names. The certificate look gives an empty string whenever it learns
 * nothing.
 */
#include "support/http/arrival_text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <curl/curl.h>

#include "support/http/curl_handles.h"
#include "support/http/request_options.h"

namespace vexmor {
namespace {

// Enough of a page to recognise it (a title, a portal's name) in one log line.
constexpr std::size_t kShownBytes = 80;

// A look at a certificate needs no more than a handshake.
constexpr long kCertificateLookMs = 5000;

// Casts each byte to unsigned char before std::tolower, as that function requires for bytes above
// 127.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// HTML when the Content-Type contains "html" in any case, or when the body, past leading blanks
// and the listed prefix bytes, opens with a doctype, html or head tag; only 16 bytes are lowered.
bool IsHtml(const std::string& contentType, const std::string& body) {
  if (Lower(contentType).find("html") != std::string::npos) return true;
  std::string_view start(body);
  // find_first_not_of gives npos for an all-blank body; taking the min with size empties the view
  // instead of overrunning it.
  start.remove_prefix(std::min(start.find_first_not_of(" \t\r\n\xEF\xBB\xBF"), start.size()));
  const std::string head = Lower(start.substr(0, 16));
  return head.starts_with("<!doctype html") || head.starts_with("<html") || head.starts_with("<head");
}

// Printable ASCII as it is, line breaks and tabs as spaces, every other byte as \xNN.
std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char c : bytes) {
    if (c == '\n' || c == '\r' || c == '\t') {
      text += ' ';
    } else if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      text += static_cast<char>(c);
    } else {
      // Byte 0xC3 appears as \xc3. Backslash and double quote are escaped too, so the quoted
      // excerpt cannot end early.
      text += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return text;
}

}  // namespace

std::string DescribeArrival(long status, const std::string& contentType, const std::string& body) {
  std::string text = "what came: HTTP " + std::to_string(status) + ", " +
                     (contentType.empty() ? "no Content-Type" : "Content-Type " + contentType) + ", " +
                     std::to_string(body.size()) + " bytes";
  // Example: 200, "text/html", 1500 bytes gives "what came: HTTP 200, Content-Type text/html, 1500
  // bytes, beginning "<first 80 bytes>"...", then the HTML remark.
  if (!body.empty()) {
    text += ", beginning \"" + Printable(std::string_view(body).substr(0, kShownBytes)) + "\"" +
            (body.size() > kShownBytes ? "..." : "");
  }
  if (IsHtml(contentType, body)) text += ": an HTML page: a network login page or a filtering proxy?";
  return text;
}

std::string DescribeUntrustedCertificate(const std::string& url, const TransferSettings& settings) {
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle) return {};
  SetCommonOptions(handle.get(), url, nullptr, settings);
  // Connect-only with peer and host checks off, so the handshake completes even with an untrusted
  // certificate. No request is sent: the handshake is just enough for CURLOPT_CERTINFO to collect
  // the chain.
  curl_easy_setopt(handle.get(), CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(handle.get(), CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(handle.get(), CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, kCertificateLookMs);
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  // Any failure, the five-second limit included, gives an empty string, as does a missing chain.
  if (curl_easy_perform(handle.get()) != CURLE_OK) return {};
  curl_certinfo* chain = nullptr;
  curl_easy_getinfo(handle.get(), CURLINFO_CERTINFO, &chain);
  if (!chain || chain->num_of_certs < 1) return {};
  std::string subject;
  std::string issuer;
  // The server's own certificate comes first, as "Name:value" lines.
  for (const curl_slist* line = chain->certinfo[0]; line; line = line->next) {
    const std::string_view field(line->data);
    // substr drops the 8 characters of "Subject:" and the 7 of "Issuer:".
    if (field.starts_with("Subject:")) subject = field.substr(8);
    if (field.starts_with("Issuer:")) issuer = field.substr(7);
  }
  // Without either field there is nothing to name, so the text stays empty.
  if (subject.empty() && issuer.empty()) return {};
  return "the certificate shown is for \"" + subject + "\", issued by \"" + issuer +
         "\": an authority the launcher does not trust (a network or antivirus reading encrypted traffic?)";
}

}  // namespace vexmor
