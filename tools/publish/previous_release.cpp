#include "tools/publish/previous_release.h"

#include "support/digest/sha256_stream.h"
#include "support/patchinfo/patch_list.h"
#include "support/release/release_info.h"
#include "support/signature/signature.h"
#include "tools/publish/file_io.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// The text of "name.txt" when "name.sig" verifies it under the key; false otherwise.
bool ReadSigned(const fs::path& documents, const std::string& name, const std::string& publicKeyPem,
                std::string& text) {
  std::string signature;
  return ReadWholeFile(documents / (name + ".txt"), text) && ReadWholeFile(documents / (name + ".sig"), signature) &&
         VerifySignature(text, signature, publicKeyPem);
}

}  // namespace

bool ReadSignedRelease(const fs::path& documents, const std::string& publicKeyPem, PreviousRelease& release) {
  std::string releaseText;
  std::string listText;
  ReleaseInfo info;
  std::vector<PatchEntry> listed;
  std::int64_t total = 0;
  if (!ReadSigned(documents, "latest", publicKeyPem, releaseText) ||
      !ReadSigned(documents, "checksums", publicKeyPem, listText) || !ParseReleaseInfo(releaseText, info) ||
      (!info.checksumsSha256.empty() && info.checksumsSha256 != Sha256Hex(listText)) ||
      !ReadPatchList(listText, listed, total, nullptr) || listed.empty()) {
    return false;
  }
  release.trusted = true;
  release.gameVersion = info.gameVersion;
  for (PatchEntry& entry : listed) release.files.emplace(entry.path, std::move(entry));
  return true;
}

PreviousRelease ReadPreviousRelease(const fs::path& documents, const std::string& publicKeyPem,
                                    std::vector<std::string>& warnings) {
  PreviousRelease previous;
  if (!fs::is_directory(documents)) return previous;
  if (!ReadSignedRelease(documents, publicKeyPem, previous)) {
    warnings.push_back("the release in " + documents.parent_path().string() +
                       " does not verify under --key (signed with another key, or altered): nothing is reused from"
                       " it, every file is compressed anew and no patch is made from it");
    return previous;
  }

  std::string deltaText;
  if (!fs::exists(documents / "deltas.txt") && !fs::exists(documents / "deltas.sig")) return previous;
  if (!ReadSigned(documents, "deltas", publicKeyPem, deltaText)) {
    warnings.push_back("the previous " + (documents / "deltas.txt").string() +
                       " does not verify under --key; none of its patches is kept");
  } else if (std::string problem = ReadDeltaList(deltaText, previous.deltas); !problem.empty()) {
    warnings.push_back("the previous " + (documents / "deltas.txt").string() + " " + problem +
                       "; none of its patches is kept");
  }
  return previous;
}

}  // namespace vexmor::publish
