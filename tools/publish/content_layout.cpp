/*
 * Moves a staged release into the content-named objects folder, writes stand-alone objects and
 * signed documents, and carries files of earlier releases into a new tree. NameByContent renames
 * each listed game file, delta and the launcher from the name its path helper gives with the flag
 * false to the one it gives with true. It then deletes the files and deltas folders. It stops at
 * the first failed rename, and any renames already made stay done. Every function returns its
 * failure as a message, empty on success.
 */
#include "tools/publish/content_layout.h"

#include "support/digest/sha256_stream.h"
#include "support/release/served_paths.h"
#include "tools/publish/file_io.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// Two files of one content are one object: the second rename replaces the first with the same bytes.
std::string MoveTo(const fs::path& documents, const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(documents / from, documents / to, error);
  return error ? from + " cannot be renamed to " + to + ": " + error.message() : std::string();
}

}  // namespace

std::string NameByContent(const fs::path& documents, const std::vector<ListedFile>& listed,
                          const std::vector<DeltaEntry>& deltas, const std::optional<PublishedLauncher>& launcher) {
  std::error_code error;
  // The objects folder must exist before any rename targets it; create_directories also succeeds
  // when it is already there.
  fs::create_directories(documents / "objects", error);
  if (error) return (documents / "objects").string() + " cannot be created: " + error.message();
  for (const ListedFile& file : listed) {
    PatchEntry entry;
    entry.path = file.path;
    entry.sha256 = file.sha256;
    if (std::string failure = MoveTo(documents, GameFilePath(false, entry), GameFilePath(true, entry));
        !failure.empty()) {
      return failure;
    }
  }
  for (const DeltaEntry& delta : deltas) {
    if (std::string failure = MoveTo(documents, PatchFilePath(false, delta), PatchFilePath(true, delta));
        !failure.empty()) {
      return failure;
    }
  }
  if (launcher) {
    ReleaseInfo release;
    release.launcherChecksum = launcher->sha256;
    // One ReleaseInfo gives both launcher names: the source name with only the checksum set, then
    // the target name once contentNamed is true.
    const std::string earlier = LauncherFilePath(release);
    release.contentNamed = true;
    if (std::string failure = MoveTo(documents, earlier, LauncherFilePath(release)); !failure.empty()) return failure;
  }
  // Reached only when every rename succeeded; remove_all also deletes anything else still left in
  // these folders.
  for (const char* folder : {"files", "deltas"}) {
    fs::remove_all(documents / folder, error);
    if (error) return (documents / folder).string() + " cannot be removed: " + error.message();
  }
  return {};
}

std::string WriteObject(const fs::path& documents, std::string_view text) {
  const std::string digest = Sha256Hex(text);
  std::error_code error;
  fs::create_directories(documents / "objects", error);
  // The file name is the text's digest, so the same text always lands in the same file; a failed
  // folder creation or write returns an empty digest.
  return !error && WriteWholeFile(documents / "objects" / (digest + ".txt"), text) ? digest : std::string();
}

std::string WriteSignedByDigest(const fs::path& folder, const std::string& name, std::string_view text,
                                EVP_PKEY* key) {
  const std::string signature = SignDocument(key, text);
  if (signature.empty()) return name + " cannot be signed";
  const fs::path signaturePath = folder / SignaturePath(text);
  // Hidden while it is written: web servers configured as deploy/ shows serve no hidden file.
  const fs::path written = folder / ("." + name + ".new");
  std::error_code error;
  fs::create_directories(signaturePath.parent_path(), error);
  // On a failed write the partial hidden file is removed, but a signature already written stays in
  // place.
  if (error || !WriteWholeFile(signaturePath, signature) || !WriteWholeFile(written, text)) {
    fs::remove(written, error);
    return name + " cannot be written";
  }
  // The rename replaces folder/name in one step, so a reader sees either the old document or the
  // new one whole.
  fs::rename(written, folder / name, error);
  if (error) {
    std::error_code ignored;
    fs::remove(written, ignored);
    return name + " cannot be written: " + error.message();
  }
  return {};
}

std::string KeepServed(const fs::path& from, const std::vector<std::string>& files, const fs::path& documents,
                       std::vector<std::string>& missing) {
  for (const std::string& file : files) {
    const fs::path target = documents / file;
    std::error_code error;
    if (fs::exists(target, error)) continue;
    // A source that is not a regular file is recorded in missing rather than failing, and the loop
    // goes on.
    if (!fs::is_regular_file(from / file, error)) {
      missing.push_back((from / file).string());
      continue;
    }
    fs::create_directories(target.parent_path(), error);
    // A hard link shares the bytes without copying them; if linking fails, copy_file is tried, and
    // only its error ends the loop.
    fs::create_hard_link(from / file, target, error);
    if (error) {
      error.clear();
      fs::copy_file(from / file, target, error);
    }
    if (error) return (from / file).string() + " cannot be kept in the new tree: " + error.message();
  }
  return {};
}

}  // namespace vexmor::publish
