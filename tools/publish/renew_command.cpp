// vexmor-publish renew: signs the published release again with a new expiry, and nothing else: the
// same files, so the expiry can be short and renewed often without a build.
#include <cstdio>

#include "tools/publish/arguments.h"
#include "tools/publish/commands.h"
#include "tools/publish/content_layout.h"
#include "tools/publish/documents.h"
#include "tools/publish/expiry.h"
#include "tools/publish/previous_release.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// The values of a release document as read, to be written again.
ReleaseValues ValuesOf(const ReleaseInfo& info) {
  ReleaseValues values;
  values.gameVersion = info.gameVersion;
  // The launcher is set only when the document names a launcher version above 0; otherwise the
  // field keeps the default ReleaseValues gives it.
  if (info.launcherVersion > 0) {
    values.launcher = PublishedLauncher{info.launcherVersion, info.launcherSize, info.launcherChecksum};
  }
  values.announceVersion = info.announceVersion;
  values.announceLink = info.announceLink;
  values.websiteLink = info.websiteLink;
  values.forumLink = info.forumLink;
  values.expires = info.expires;
  values.checksumsSha256 = info.checksumsSha256;
  values.contentNamed = info.contentNamed;
  values.deltasSha256 = info.deltasSha256;
  values.removedSha256 = info.removedSha256;
  return values;
}

}  // namespace

int RunRenew(std::span<const std::string> args) {
  static constexpr OptionSpec kSpecs[] = {{"out"}, {"key"}, {"expires-in-days"}};
  Options options;
  std::string problem = ParseOptions(args, kSpecs, options);
  // The first problem found wins: one from ParseOptions is kept over a missing --out or --key, and
  // either of those is kept over a bad day count.
  if (problem.empty() && (!options.Has("out") || !options.Has("key"))) problem = "--out and --key are required";
  // Without --expires-in-days the default count applies; a given value that ParseExpiryDays
  // rejects leaves days empty.
  const auto days = options.Has("expires-in-days") ? ParseExpiryDays(options.Get("expires-in-days"))
                                                   : std::optional<std::int32_t>(kDefaultExpiryDays);
  if (problem.empty() && !days) problem = ExpiryDaysProblem();
  if (!problem.empty()) {
    std::fprintf(stderr, "vexmor-publish renew: %s\n", problem.c_str());
    // Status 2 marks a usage problem; 1 marks a failure after the options were accepted.
    return 2;
  }
  std::string keyError;
  // A key that cannot be loaded ends the command before anything is read or written.
  const KeyHandle key = LoadSigningKey(options.Get("key"), keyError);
  if (!key) {
    std::fprintf(stderr, "vexmor-publish renew: %s\n", keyError.c_str());
    return 1;
  }
  const fs::path documents = fs::path(options.Get("out")) / "new_launcher";
  PreviousRelease release;
  // Only the public half of --key is tried, so a release signed with any other key is refused
  // rather than signed again under a different key.
  if (!ReadSignedRelease(documents, {PublicKeyPem(key.get())}, release)) {
    std::fprintf(stderr, "vexmor-publish renew: %s holds no release that verifies under --key; nothing was written\n",
                 options.Get("out").c_str());
    return 1;
  }
  // Renewing in the earlier layout would replace the document and its signature in two steps.
  if (!release.info.contentNamed) {
    std::fprintf(stderr,
                 "vexmor-publish renew: the release is in the earlier layout (built with --legacy-layout); build it"
                 " again to renew it; nothing was written\n");
    return 1;
  }
  ReleaseValues values = ValuesOf(release.info);
  // Only expires changes. The checksum digest, layout flags and links are kept, so the lists and
  // files already served still match the new document.
  values.expires = ExpiryFromNow(*days);
  if (std::string failure = WriteSignedByDigest(documents, "latest.txt", ReleaseDocumentText(values), key.get());
      !failure.empty()) {
    std::fprintf(stderr, "vexmor-publish renew: %s\n", failure.c_str());
    return 1;
  }
  // The printed upload order puts new_launcher/signatures/ online before the latest.txt that
  // relies on it.
  std::printf("Renewed release %d: valid until %s; upload new_launcher/signatures/ first, then latest.txt\n",
              values.gameVersion, values.expires.c_str());
  return 0;
}

}  // namespace vexmor::publish
