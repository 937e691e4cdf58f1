#include "tools/publish/release_history.h"

#include <algorithm>

#include "tools/publish/arguments.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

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

// Writes the named files of the release into a new folder.
std::string StageRelease(const fs::path& documents, const std::vector<std::string>& files, const fs::path& staged) {
  std::error_code error;
  fs::remove_all(staged, error);  // what an interrupted build left
  for (const std::string& file : files) {
    fs::create_directories((staged / file).parent_path(), error);
    if (error) return staged.string() + " cannot be created: " + error.message();
    if (!fs::exists(staged / file) && !LinkOrCopy(documents / file, staged / file)) {
      return (documents / file).string() + " cannot be kept";
    }
  }
  return {};
}

}  // namespace

fs::path HistoryFolder(const fs::path& tree) { return fs::path(tree).concat(".history"); }

std::vector<KeptRelease> ReadHistory(const fs::path& history, int count, const std::vector<std::string>& publicKeys,
                                     std::vector<std::string>& warnings) {
  std::vector<KeptRelease> releases;
  const std::vector<std::int32_t> versions = Versions(history);
  for (std::size_t i = 0; i < versions.size() && i < static_cast<std::size_t>(count); ++i) {
    KeptRelease kept{history / std::to_string(versions[i]), {}};
    if (!ReadSignedRelease(kept.documents, publicKeys, kept.release) || kept.release.gameVersion != versions[i]) {
      warnings.push_back("the release in " + kept.documents.string() +
                         " does not verify under the given keys (altered, or signed with a key not given): no"
                         " patch is made from it");
      continue;
    }
    releases.push_back(std::move(kept));
  }
  return releases;
}

std::string RecordInHistory(const fs::path& history, const fs::path& documents, const std::vector<std::string>& files,
                            std::int32_t gameVersion, int count, std::vector<std::int32_t>& kept) {
  std::error_code error;
  if (count > 0) {
    const fs::path release = history / std::to_string(gameVersion);
    // Staged beside it and renamed, so that the history never holds half a release.
    const fs::path staged = history / ("." + std::to_string(gameVersion) + ".new");
    if (std::string problem = StageRelease(documents, files, staged); !problem.empty()) {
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
