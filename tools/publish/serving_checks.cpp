/*
 * Judges HTTP answer heads from a served tree against what launchers and shared caches need. Each
 * check returns one line of advice, or an empty string when the answer is fine. CachingProblem and
 * MissingFileProblem share ReadCacheControl, which reduces a Cache-Control header to three things:
 * whether caches must ask again, whether they may transform the body, and the age that shared
 * caches go by. The other checks each look at the status and a single header (Content-Range or
 * Content-Encoding) or at the protocol version.
 */
#include "tools/publish/serving_checks.h"

#include <optional>
#include <string_view>

namespace vexmor::publish {
namespace {

// Launchers of the earlier layout fetch files replaced by uploads: they may be kept this long.
constexpr std::int64_t kShortLivedSeconds = 300;

struct CacheControl {
  bool noCache = false;  // no-cache or no-store
  bool noTransform = false;
  std::optional<std::int64_t> maxAge;  // s-maxage where given: what shared caches go by
};

// Splits the header on commas, trims spaces and lowercases each directive, then notes no-cache or
// no-store, no-transform and the two ages. An empty header still runs once, over an empty
// directive, and sets nothing. Example: 'Public, MAX-AGE=600, s-maxage=60' gives maxAge 60,
// because s-maxage is preferred at the end.
CacheControl ReadCacheControl(const std::string& value) {
  CacheControl control;
  std::optional<std::int64_t> maxAge;
  std::optional<std::int64_t> sharedMaxAge;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    std::string directive = value.substr(start, end - start);
    while (!directive.empty() && directive.front() == ' ') directive.erase(0, 1);
    while (!directive.empty() && directive.back() == ' ') directive.pop_back();
    for (char& c : directive) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto seconds = [&](std::string_view prefix) -> std::optional<std::int64_t> {
      if (!directive.starts_with(prefix)) return std::nullopt;
      try {
        // std::stoll skips leading spaces and stops at the first non-digit, so 'max-age=60x' reads
        // as 60. Only text with no leading number, or one out of range, throws.
        return std::stoll(directive.substr(prefix.size()));
      } catch (const std::exception&) {
        return 0;  // unreadable: caches take it as stale
      }
    };
    if (directive == "no-cache" || directive == "no-store") control.noCache = true;
    if (directive == "no-transform") control.noTransform = true;
    if (auto age = seconds("max-age=")) maxAge = age;
    if (auto age = seconds("s-maxage=")) sharedMaxAge = age;
    start = end + 1;
  }
  control.maxAge = sharedMaxAge ? sharedMaxAge : maxAge;
  return control;
}

std::string Shown(const std::string& value) { return value.empty() ? "none" : "'" + value + "'"; }

}  // namespace

std::string CachingProblem(const std::string& path, const AnswerHead& answer, Caching caching) {
  if (answer.status != 200) return {};
  const std::string value = answer.Header("Cache-Control");
  const CacheControl control = ReadCacheControl(value);
  // An age of 0 counts as revalidated just as no-cache does; this covers 'max-age=0' and an
  // unreadable age.
  const bool revalidated = control.noCache || control.maxAge == 0;
  if (caching == Caching::Revalidated && !revalidated) {
    return path + " may be kept by caches without asking again (Cache-Control: " + Shown(value) +
           "): after an upload players get the previous one; send 'no-cache, no-transform'";
  }
  // Example: 'public, max-age=300' passes this test because 300 <= 300, then fails the
  // no-transform check below. Forever paths skip both age tests and need only no-transform.
  if (caching == Caching::ShortLived && !revalidated && !(control.maxAge && *control.maxAge <= kShortLivedSeconds)) {
    return path + " may be kept by caches for longer than " + std::to_string(kShortLivedSeconds) +
           " s (Cache-Control: " + Shown(value) +
           "): after an upload players get the previous file; send 'public, max-age=300, must-revalidate, "
           "no-transform'";
  }
  if (!control.noTransform) {
    return path + " may be changed by caches (Cache-Control: " + Shown(value) +
           " lacks 'no-transform'): launchers refuse bytes that are not the published ones";
  }
  return {};
}

std::string MissingFileProblem(const std::string& path, const AnswerHead& answer) {
  if (answer.status != 404) {
    return "a missing file (" + path + ") is answered with status " + std::to_string(answer.status) + ", not 404";
  }
  const std::string value = answer.Header("Cache-Control");
  const CacheControl control = ReadCacheControl(value);
  // A 404 passes only when caches must ask again; no-transform is not required here.
  if (control.noCache || control.maxAge == 0) return {};
  return "a missing file's 404 (" + path + ") may be kept by caches (Cache-Control: " + Shown(value) +
         "): a file uploaded later stays missing for players; send 'no-store' with every 404";
}

std::string RangeProblem(const std::string& path, const AnswerHead& answer, std::int64_t size) {
  // Example: a file of 1000 bytes must come back as 206 with Content-Range exactly 'bytes
  // 0-0/1000'.
  const std::string expected = "bytes 0-0/" + std::to_string(size);
  if (answer.status == 206 && answer.Header("Content-Range") == expected) return {};
  return path + ": a request for its first byte is answered with status " + std::to_string(answer.status) +
         (answer.status == 206 ? " and Content-Range " + Shown(answer.Header("Content-Range")) : "") +
         ", not 206 with that byte: a download broken off starts again from the beginning";
}

std::string CompressionProblem(const std::string& path, const AnswerHead& answer) {
  const std::string encoding = answer.Header("Content-Encoding");
  // An absent header and 'identity' both mean the stored bytes were sent unchanged.
  if (encoding.empty() || encoding == "identity") return {};
  return path + " is compressed on the fly (Content-Encoding: " + encoding +
         ") for clients that accept it: serve the stored bytes as they are (gzip off)";
}

std::string ProtocolProblem(const AnswerHead& answer) {
  if (answer.httpVersion == "2" || answer.httpVersion == "3") return {};
  return "answers over HTTP/" + (answer.httpVersion.empty() ? std::string("?") : answer.httpVersion) +
         " only: a launcher opens up to 24 connections instead of one; turn HTTP/2 on";
}

}  // namespace vexmor::publish
