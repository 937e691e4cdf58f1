#include "tools/publish/release_history.h"

#include <algorithm>

#include "tools/publish/arguments.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// What a release of the history holds besides its compressed files: what vouches for them.
constexpr const char* kSignedDocuments[] = {"latest.txt", "latest.sig", "checksums.txt", "checksums.sig"};

// The versions of the history's releases, newest first: its folders named by a version as
// std::to_string writes it. Anything else in the folder is not the history's and is left alone.
std::vector<std::int32_t> Versions(const fs::path& history) {
  std::vector<std::int32_t> versions;
  std::error_code error;
  for (auto it = fs::directory_iterator(history, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto version = ParsePositiveNumber(name);
    std::error_code typeError;
    if (version && std::to_string(*version) == name && it->is_directory(typeError)) versions.push_back(*version);
  }
  std::sort(versions.rbegin(), versions.rend());
  return versions;
}

// A hard link shares the file with the tree and the other releases; a copy serves where links are
// not allowed.
bool LinkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_hard_link(from, to, error);
  if (error) {
    error.clear();
    fs::copy_file(from, to, error);
  }
  return !error;
}

// Writes the release's signed documents and compressed files into a new folder.
std::string StageRelease(const fs::path& documents, const fs::path& staged) {
  std::error_code error;
  fs::remove_all(staged, error);  // what an interrupted build left
  fs::create_directories(staged / "files", error);
  if (error) return staged.string() + " cannot be created: " + error.message();
  for (const char* name : kSignedDocuments) {
    if (!LinkOrCopy(documents / name, staged / name)) return (documents / name).string() + " cannot be kept";
  }
  const fs::path files = documents / "files";
  for (auto it = fs::recursive_directory_iterator(files, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const fs::path target = staged / "files" / it->path().lexically_relative(files);
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      fs::create_directories(target, error);
    } else if (!LinkOrCopy(it->path(), target)) {
      return it->path().string() + " cannot be kept";
    }
  }
  return error ? files.string() + " cannot be read: " + error.message() : std::string();
}

}  // namespace

fs::path HistoryFolder(const fs::path& tree) { return fs::path(tree).concat(".history"); }

std::vector<KeptRelease> ReadHistory(const fs::path& history, int count, const std::string& publicKeyPem,
                                     std::vector<std::string>& warnings) {
  std::vector<KeptRelease> releases;
  const std::vector<std::int32_t> versions = Versions(history);
  for (std::size_t i = 0; i < versions.size() && i < static_cast<std::size_t>(count); ++i) {
    KeptRelease kept{history / std::to_string(versions[i]), {}};
    if (!ReadSignedRelease(kept.documents, publicKeyPem, kept.release) || kept.release.gameVersion != versions[i]) {
      warnings.push_back("the release in " + kept.documents.string() +
                         " does not verify under --key (altered, or signed with another key): no patch is made"
                         " from it");
      continue;
    }
    releases.push_back(std::move(kept));
  }
  return releases;
}

std::string RecordInHistory(const fs::path& history, const fs::path& documents, std::int32_t gameVersion, int count,
                            std::vector<std::int32_t>& kept) {
  std::error_code error;
  if (count > 0) {
    const fs::path release = history / std::to_string(gameVersion);
    // Staged beside it and renamed, so that the history never holds half a release.
    const fs::path staged = history / ("." + std::to_string(gameVersion) + ".new");
    if (std::string problem = StageRelease(documents, staged); !problem.empty()) {
      fs::remove_all(staged, error);
      return problem;
    }
    fs::remove_all(release, error);
    if (!error) fs::rename(staged, release, error);
    if (error) {
      std::error_code ignored;
      fs::remove_all(staged, ignored);
      return release.string() + " cannot be written: " + error.message();
    }
  }
  const std::vector<std::int32_t> versions = Versions(history);
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (i < static_cast<std::size_t>(count)) {
      kept.push_back(versions[i]);
    } else if (fs::remove_all(history / std::to_string(versions[i]), error); error) {
      return (history / std::to_string(versions[i])).string() + " cannot be removed: " + error.message();
    }
  }
  if (count == 0) fs::remove(history, error);  // only when nothing else is in it
  return {};
}

}  // namespace vexmor::publish
