/*
 * Fills a ReleaseInfo from the document-level keys of the release document and decides whether a
 * release has expired. ParseReleaseInfo parses the text with IniDocument and checks the layout and
 * digest keys before writing anything to release. It then copies the rest, passing links through
 * IsHttpsLink and numbers through ToIntOrZero. HasExpired reads the stored expiry with
 * ParseUtcTime.
 */
#include "support/release/release_info.h"

#include <sstream>
#include <stdexcept>

#include "support/digest/sha256_hex.h"
#include "support/ini/ini_document.h"
#include "support/paths/text.h"
#include "support/release/https_link.h"
#include "support/release/utc_time.h"

namespace vexmor {
namespace {

// Only an https address is ever opened; any other link counts as absent.
std::string HttpsLinkOrEmpty(std::string link) { return IsHttpsLink(link) ? link : std::string(); }

constexpr std::string_view kContentNamedLayout = "objects";

bool IsDigestOrEmpty(std::string_view text) { return text.empty() || IsSha256Hex(text); }

}  // namespace

bool ParseReleaseInfo(std::string_view text, ReleaseInfo& release) {
  IniDocument document;
  std::istringstream input{std::string(text)};
  // Only std::runtime_error is turned into a false result; any other exception passes to the
  // caller.
  try {
    document.Parse(input);
  } catch (const std::runtime_error&) {
    return false;  // the reason is not shown to the player; the release check just fails
  }
  const IniSection& keys = document.root;
  const std::string layout = keys.Value("layout");
  const std::string checksums = keys.Value("checksums_sha256");
  const std::string deltas = keys.Value("deltas_sha256");
  const std::string removed = keys.Value("removed_sha256");
  const bool contentNamed = layout == kContentNamedLayout;
  // An empty layout skips the digest checks entirely, and any layout other than "objects" fails.
  // With "objects", checksums must be a SHA-256 digest while deltas and removed may be empty.
  if ((!layout.empty() && !contentNamed) ||
      (contentNamed && (!IsSha256Hex(checksums) || !IsDigestOrEmpty(deltas) || !IsDigestOrEmpty(removed)))) {
    return false;
  }
  release.contentNamed = contentNamed;
  // Outside the content-named layout, the delta and removed digests are dropped even when present,
  // so RemovedListPath then gives an empty path.
  release.deltasSha256 = contentNamed ? deltas : std::string();
  release.removedSha256 = contentNamed ? removed : std::string();
  release.gameVersion = ToIntOrZero(keys.Value("game_version"));
  release.launcherVersion = ToIntOrZero(keys.Value("launcher_version"));
  release.launcherChecksum = keys.Value("launcher_checksum");
  // launcher_size goes through the 32-bit ToIntOrZero, so a size above 2147483647 becomes 0.
  release.launcherSize = ToIntOrZero(keys.Value("launcher_size"));
  release.announceVersion = ToIntOrZero(keys.Value("announce_version"));
  release.announceLink = HttpsLinkOrEmpty(keys.Value("announce_link"));
  release.websiteLink = HttpsLinkOrEmpty(keys.Value("website_link"));
  release.forumLink = HttpsLinkOrEmpty(keys.Value("forum_link"));
  release.expires = keys.Value("expires");
  // In the earlier layout, checksums_sha256 is stored without the hex check.
  release.checksumsSha256 = checksums;
  return true;
}

bool HasExpired(const ReleaseInfo& release, std::chrono::system_clock::time_point now) {
  if (release.expires.empty()) return false;
  const auto expires = ParseUtcTime(release.expires);
  // A now equal to the expiry does not count as expired; only a later moment does.
  return !expires || now > *expires;
}

}  // namespace vexmor
