/*
 * Reads the release that an output tree already holds. It accepts the release only when its
 * signature verifies under one of the given keys and its checksum list matches, then gathers its
 * removed and delta lists. A missing or altered list only adds a warning and leaves that list out.
 * Two layouts are handled: the content-named one, whose lists are named and checked by digests in
 * the release document, and the earlier one, whose lists are signed as separate .txt and .sig
 * files. The path helpers and ServedFiles map the result back to the files the release serves.
 */
#include "tools/publish/previous_release.h"

#include "support/digest/sha256_stream.h"
#include "support/patchinfo/patch_list.h"
#include "support/release/served_paths.h"
#include "tools/publish/file_io.h"
#include "tools/publish/release_checks.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// The text of "name.txt" when "name.sig" verifies it under one of the keys (the earlier layout's
// lists); false otherwise.
bool ReadSigned(const fs::path& documents, const std::string& name, const std::vector<std::string>& publicKeys,
                std::string& text) {
  // The signature is read only after the text has been read.
  std::string signature;
  return ReadWholeFile(documents / (name + ".txt"), text) && ReadWholeFile(documents / (name + ".sig"), signature) &&
         SignedByAnyOf(text, signature, publicKeys);
}

}  // namespace

// This tests presence only; whether the release verifies is checked elsewhere.
bool HoldsRelease(const fs::path& documents) { return fs::exists(documents / "latest.txt"); }

bool ReadSignedRelease(const fs::path& documents, const std::vector<std::string>& publicKeys,
                       PreviousRelease& release) {
  std::string releaseText;
  std::string signature;
  if (!ReadWholeFile(documents / "latest.txt", releaseText)) return false;
  // The signature's name comes from the release text; when no file has that name, the earlier
  // layout's name for latest.txt is tried.
  std::string signaturePath = SignaturePath(releaseText);
  if (!ReadWholeFile(documents / signaturePath, signature)) {
    signaturePath = EarlierSignaturePath("latest.txt");
    if (!ReadWholeFile(documents / signaturePath, signature)) return false;
  }
  ReleaseInfo info;
  // The signature is checked before parsing, so only verified text is parsed.
  if (!SignedByAnyOf(releaseText, signature, publicKeys) || !ParseReleaseInfo(releaseText, info)) return false;
  std::string listText;
  // A content-named list is found through the name the release gives it and checked by digest
  // below; the earlier layout's list must carry its own signature.
  const bool listRead = info.contentNamed ? ReadWholeFile(documents / ChecksumListPath(info), listText)
                                          : ReadSigned(documents, "checksums", publicKeys, listText);
  std::vector<PatchEntry> listed;
  std::int64_t total = 0;
  // The digest check is skipped when the release gives no digest, and a list with no entries is
  // refused.
  if (!listRead || (!info.checksumsSha256.empty() && info.checksumsSha256 != Sha256Hex(listText)) ||
      !ReadPatchList(listText, listed, total, nullptr) || listed.empty()) {
    return false;
  }
  // release is written only after every check has passed, so a false return leaves it as it was.
  release.trusted = true;
  release.gameVersion = info.gameVersion;
  release.info = info;
  release.releaseSignature = signaturePath;
  for (PatchEntry& entry : listed) release.files.emplace(entry.path, std::move(entry));
  return true;
}

PreviousRelease ReadPreviousRelease(const fs::path& documents, const std::vector<std::string>& publicKeys,
                                    std::vector<std::string>& warnings) {
  PreviousRelease previous;
  // A tree without latest.txt returns an empty release and no warning.
  if (!HoldsRelease(documents)) return previous;
  if (!ReadSignedRelease(documents, publicKeys, previous)) {
    warnings.push_back("the release in " + documents.parent_path().string() +
                       " does not verify under the given keys (signed with another key, or altered)");
    return previous;
  }

  std::string removedText;
  // An empty path means the release names no list of removed files.
  if (const std::string removedPath = RemovedListPath(previous.info); !removedPath.empty()) {
    // ReadRemovedList returns a problem text, so a non-empty result is a failure. Even then, the
    // deltas are still read.
    if (!ReadWholeFile(documents / removedPath, removedText) || Sha256Hex(removedText) != previous.info.removedSha256 ||
        !ReadRemovedList(removedText, previous.removed).empty()) {
      warnings.push_back("the previous " + (documents / removedPath).string() +
                         " is missing or altered; the files it lists as removed are not listed again");
    }
  }

  std::string deltaText;
  const std::string deltaPath = DeltaListPath(previous.info);
  if (previous.info.contentNamed) {
    // A content-named release without a delta list has nothing more to read.
    if (deltaPath.empty()) return previous;
    if (!ReadWholeFile(documents / deltaPath, deltaText) || Sha256Hex(deltaText) != previous.info.deltasSha256) {
      warnings.push_back("the previous " + (documents / deltaPath).string() +
                         " is missing or altered; none of its patches is kept");
      return previous;
    }
  } else {
    // In the earlier layout, no deltas are read when neither file exists. If only one of the two
    // exists, ReadSigned fails and gives the warning below.
    if (!fs::exists(documents / "deltas.txt") && !fs::exists(documents / "deltas.sig")) return previous;
    if (!ReadSigned(documents, "deltas", publicKeys, deltaText)) {
      warnings.push_back("the previous " + (documents / "deltas.txt").string() +
                         " does not verify under the given keys; none of its patches is kept");
      return previous;
    }
  }
  // Any problem that ReadDeltaList reports is added as a warning naming the delta list, and the
  // rest of the release is still returned.
  if (std::string problem = ReadDeltaList(deltaText, previous.deltas); !problem.empty()) {
    warnings.push_back("the previous " + (documents / deltaPath).string() + " " + problem +
                       "; none of its patches is kept");
  }
  return previous;
}

fs::path CompressedCopyOf(const fs::path& documents, const PreviousRelease& release, const PatchEntry& entry) {
  // The path inside documents depends on the release's layout.
  return documents / GameFilePath(release.info.contentNamed, entry);
}

fs::path PatchOf(const fs::path& documents, const PreviousRelease& release, const DeltaEntry& delta) {
  return documents / PatchFilePath(release.info.contentNamed, delta);
}

std::vector<std::string> ServedFiles(const PreviousRelease& release) {
  const ReleaseInfo& info = release.info;
  // The release signature and the checksum list are served in both layouts; checksums.sig is
  // served only in the earlier one.
  std::vector<std::string> files{release.releaseSignature, ChecksumListPath(info)};
  if (!info.contentNamed) files.push_back("checksums.sig");
  // The delta and removed lists are added only in the content-named layout, and only when the
  // release names them.
  for (const std::string& list : {DeltaListPath(info), RemovedListPath(info)}) {
    if (!list.empty() && info.contentNamed) files.push_back(list);
  }
  // The launcher file is served only when the release carries a launcher version above 0.
  if (info.launcherVersion > 0) files.push_back(LauncherFilePath(info));
  for (const auto& [path, entry] : release.files) files.push_back(GameFilePath(info.contentNamed, entry));
  for (const DeltaEntry& delta : release.deltas) files.push_back(PatchFilePath(info.contentNamed, delta));
  return files;
}

}  // namespace vexmor::publish
