/*
 * Walks a game root and lists every regular file that may be published, collecting one line per
 * problem instead of stopping. Walk and Visit recurse through folders and follow symbolic links
 * only when the target stays under the canonical root. They keep a chain of canonical folders from
 * the root down, so a link back into an ancestor is reported as a loop. Finish sorts the accepted
 * files by listed path, then FindClashes reports names that would collide on a player's machine.
 */
#include "tools/publish/tree_scan.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "support/patchinfo/list_fields.h"
#include "support/patchinfo/listed_path.h"
#include "support/patchinfo/scratch_names.h"
#include "tools/publish/listed_path.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

std::string Folded(std::string path) {
  FoldLetterCase(path);
  return path;
}

bool IsInside(const fs::path& canonical, const fs::path& canonicalRoot) {
  const fs::path relative = canonical.lexically_relative(canonicalRoot);
  // lexically_relative gives '.' for the root itself, so the root counts as inside. It gives an
  // empty path when the two paths cannot be related, so that counts as outside.
  return !relative.empty() && *relative.begin() != "..";
}

class Scanner {
 public:
  explicit Scanner(const fs::path& canonicalRoot) : root_(canonicalRoot) {}

  RootScan Finish() {
    // Sorting first makes the clash reports stable: of two paths that are equal once folded, the
    // one that sorts first is kept and the later one is reported. FindClashes holds pointers into
    // files, so the vector must not change after this.
    std::sort(scan_.files.begin(), scan_.files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.listedPath < b.listedPath; });
    FindClashes();
    return std::move(scan_);
  }

  // Walks one folder; chain holds the canonical folders from the root down to it, to see loops.
  void Walk(const fs::path& folder, const std::string& prefix, std::vector<fs::path>& chain) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return Problem(prefix.empty() ? "." : prefix, "cannot be read: " + error.message());
    for (; it != fs::directory_iterator(); it.increment(error)) {
      Visit(it->path(), prefix + it->path().filename().string(), chain);
    }
    if (error) Problem(prefix.empty() ? "." : prefix, "cannot be read: " + error.message());
  }

 private:
  void Visit(const fs::path& location, const std::string& listed, std::vector<fs::path>& chain) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link is recognised before it is followed;
    // canonical below then resolves the whole chain of links.
    const fs::file_status own = fs::symlink_status(location, error);
    if (error) return Problem(listed, "cannot be read: " + error.message());
    fs::file_status status = own;
    if (fs::is_symlink(own)) {
      const fs::path target = fs::canonical(location, error);
      if (error) return Problem(listed, "is a symbolic link to nothing");
      if (!IsInside(target, root_)) {
        return Problem(listed, "is a symbolic link that leaves the root (to " + target.string() + ")");
      }
      status = fs::status(target, error);
      if (error) return Problem(listed, "cannot be read: " + error.message());
    }
    if (fs::is_directory(status)) {
      const fs::path canonical = fs::canonical(location, error);
      if (error) return Problem(listed, "cannot be read: " + error.message());
      // Example: a link under the root that points back to the root canonicalises to the root,
      // which ScanRoot put first in chain. It is reported as a loop instead of being walked
      // forever.
      if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) {
        return Problem(listed, "is a symbolic link that closes a loop");
      }
      // A folder stays on chain only while its subtree is walked, so the same folder reached
      // through two non-nested links is walked twice rather than called a loop.
      chain.push_back(canonical);
      Walk(location, listed + "/", chain);
      chain.pop_back();
      return;
    }
    if (!fs::is_regular_file(status)) return Problem(listed, "is not a regular file or folder");
    if (std::string problem = ListedPathProblem(listed); !problem.empty()) {
      return Problem(listed, problem);
    }
    const auto size = static_cast<std::int64_t>(fs::file_size(location, error));
    if (error) return Problem(listed, "cannot be read: " + error.message());
    // Larger sizes are refused because the checksum list cannot carry them.
    if (size > kLargestListedSize) {
      return Problem(
          listed, "is " + std::to_string(size) + " bytes; the checksum list carries sizes up to " +
                      std::to_string(kLargestListedSize) + " (2^53) only");
    }
    scan_.files.push_back({listed, location, size});
  }

  // Files that would be one file on a player's machine: paths that differ only in letter case are
  // one file on Windows, and the launcher downloads "x" into "x.gz" before expanding it.
  void FindClashes() {
    std::unordered_map<std::string, const std::string*> byFoldedPath;
    for (const SourceFile& file : scan_.files) {
      // emplace keeps the first path seen for each folded key; any later path with that key is
      // reported against it.
      const auto [first, added] = byFoldedPath.emplace(Folded(file.listedPath), &file.listedPath);
      if (!added) {
        Problem(file.listedPath,
                "differs from " + *first->second + " only in letter case, which Windows does not tell apart");
      }
    }
    // The launcher's own files in its folder, and what it keeps beside them; then what it keeps
    // beside every listed file. A file named in both ways is reported once.
    std::set<const std::string*> owned;
    for (std::string_view name : kLauncherFolderNames) {
      std::vector<std::string> names{std::string(name)};
      for (std::string_view suffix : kScratchSuffixes) names.push_back(std::string(name) + std::string(suffix));
      for (const std::string& own : names) {
        const auto clash = byFoldedPath.find(Folded(own));
        // owned makes sure each file is reported at most once across both loops, even when it
        // matches both a launcher name and a scratch name.
        if (clash != byFoldedPath.end() && owned.insert(clash->second).second) {
          Problem(*clash->second, "is a name the launcher gives a file of its own in its folder");
        }
      }
    }
    for (const SourceFile& file : scan_.files) {
      for (std::string_view suffix : kScratchSuffixes) {
        // Example: if '.gz' is among the scratch suffixes and 'x' is listed, a listed 'X.GZ' folds
        // to the same key and is reported.
        const auto scratch = byFoldedPath.find(Folded(file.listedPath + std::string(suffix)));
        if (scratch != byFoldedPath.end() && owned.insert(scratch->second).second) {
          Problem(*scratch->second, "is a name the launcher gives a file of its own beside " + file.listedPath +
                                        " (where it downloads, patches or rewrites it)");
        }
      }
    }
  }

  void Problem(const std::string& listed, const std::string& reason) {
    scan_.problems.push_back(listed + ": " + reason);
  }

  fs::path root_;
  RootScan scan_;
};

}  // namespace

RootScan ScanRoot(const fs::path& root) {
  std::error_code error;
  const fs::path canonical = fs::canonical(root, error);
  if (error || !fs::is_directory(canonical)) {
    RootScan scan;
    scan.problems.push_back(root.string() + ": the game root is missing or not a folder");
    return scan;
  }
  Scanner scanner(canonical);
  std::vector<fs::path> chain{canonical};
  // An empty prefix lists top-level files with no leading folder, and problems at the root itself
  // show as '.'.
  scanner.Walk(canonical, "", chain);
  return scanner.Finish();
}

}  // namespace vexmor::publish
