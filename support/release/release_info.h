#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmor {

// Values of the signed release document "latest.txt".
struct ReleaseInfo {
  std::int32_t gameVersion = 0;
  std::int32_t launcherVersion = 0;
  std::int64_t launcherSize = 0;  // read as a 32-bit number and widened
  std::string launcherChecksum;
  std::int32_t announceVersion = 0;
  std::string announceLink;
  std::string websiteLink;
  std::string forumLink;
  // When the release stops being current, as written ("YYYY-MM-DDTHH:MM:SSZ"); empty: never. A
  // mirror replaying an old signed document cannot hold players on it past this moment.
  std::string expires;
  // SHA-256 of this release's checksum list; empty: the list is not tied to the release. Each
  // document is signed on its own, so without it a mirror could pair this release with an older list.
  std::string checksumsSha256;
  // "layout = objects": every file of the release but this document is named by its content and
  // never replaced (ServedPaths); without it the release lies in the earlier layout, by listed path.
  bool contentNamed = false;
  // SHA-256 of the release's delta list and of its list of removed files; empty: none. Read in the
  // content-named layout only, where they name those lists.
  std::string deltasSha256;
  std::string removedSha256;
  bool valid = false;  // fetched, signature verified and keys read

  friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

// Fills release from the keys at the document level of "latest.txt". False, with release
// unchanged, when the text is not a well-formed document, names a layout this launcher does not
// know, or is content-named without a checksum list digest (or with a digest that is not one:
// digests become file names); missing keys give 0 or empty, and so does a link that is not an https
// address (IsHttpsLink). Leaves valid as it is.
bool ParseReleaseInfo(std::string_view text, ReleaseInfo& release);

// Whether the release has expired at `now`: it has an expiry and `now` is past it, or the expiry
// cannot be read.
bool HasExpired(const ReleaseInfo& release, std::chrono::system_clock::time_point now);

}  // namespace vexmor
