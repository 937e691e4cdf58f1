/*
 * Checks a published tree from the command line. RunVerify parses --tree, --public and --previous,
 * reads the keys and hands them to TreeCheck. TreeCheck's Run reads the release document, the
 * checksum list, each compressed game file, the optional delta list, the removed-files list and
 * the news under the tree's new_launcher folder. Every check appends a readable line to one
 * problem list instead of stopping, so one run reports every fault it finds. The exit code is 2
 * for bad options, 1 for unreadable keys, a bad folder or any problem, and 0 otherwise.
 */
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>

#include "support/digest/crc32.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_stream.h"
#include "support/patchinfo/patch_list.h"
#include "support/patchinfo/removed_list.h"
#include "support/release/release_info.h"
#include "support/release/served_paths.h"
#include "tools/publish/arguments.h"
#include "tools/publish/commands.h"
#include "tools/publish/delta_check.h"
#include "tools/publish/file_io.h"
#include "tools/publish/gzip_inspect.h"
#include "tools/publish/previous_release.h"
#include "tools/publish/release_checks.h"
#include "tools/publish/signer.h"
#include "tools/publish/worker_pool.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// The counts are only meaningful after Run, which fills info_ and entries_ that the later steps
// read.
class TreeCheck {
 public:
  // previous: an earlier tree whose files the patches are applied to, or empty.
  TreeCheck(fs::path tree, std::vector<std::string> keys, const fs::path& previous)
      : tree_(std::move(tree)),
        documents_(tree_ / "new_launcher"),
        previousDocuments_(previous.empty() ? fs::path() : previous / "new_launcher"),
        keys_(std::move(keys)) {}

  // The order is required: info_ must be parsed before the checksum-list, launcher, delta and
  // removed-list steps read it, and entries_ must be filled by CheckFiles before the delta check
  // uses it.
  std::vector<std::string> Run() {
    if (!fs::is_regular_file(tree_ / "cdn_status.txt")) {
      Problem("cdn_status.txt is missing; the launcher's probe of this address would fail");
    }
    std::string release;
    const bool releaseRead = ReadSignedByDigest("latest.txt", release) && ParseReleaseInfo(release, info_);
    std::string list;
    bool listRead = false;
    // A content-named release names its checksum list in latest.txt, so that list is read from the
    // named path with no signature of its own. Otherwise, including when latest.txt itself failed,
    // the older layout needs checksums.txt signed by checksums.sig.
    if (releaseRead && info_.contentNamed) {
      listRead = ReadWholeFile(documents_ / ChecksumListPath(info_), list);
      if (!listRead) Problem(ChecksumListPath(info_) + ", the checksum list latest.txt names, is missing");
    } else {
      listRead = ReadSigned("checksums", list);
    }
    if (releaseRead) {
      // An unread list is passed as nullopt, which differs from an empty list.
      const auto readList = listRead ? std::optional<std::string_view>(list) : std::nullopt;
      for (std::string& problem : ReleaseDocumentProblems(release, readList, std::chrono::system_clock::now())) {
        Problem(std::move(problem));
      }
      CheckLauncher();
    }
    // Warnings from reading the previous tree are dropped; only its result feeds the delta check.
    if (!previousDocuments_.empty()) {
      std::vector<std::string> warnings;
      previous_ = ReadPreviousRelease(previousDocuments_, keys_, warnings);
    }
    // The pool serves both the file checks and the delta check, and its destructor at the end of
    // Run joins its threads.
    WorkerPool pool;
    if (listRead) CheckFiles(list, pool);
    std::string deltas;
    // Deltas are optional: a tree without a delta list serves every file whole.
    if (ReadDeltaList(deltas) && listRead && !entries_.empty()) {
      DeltaCheck check = CheckDeltas(documents_, info_.contentNamed, deltas, entries_, previousDocuments_, previous_, pool);
      for (std::string& problem : check.problems) Problem(std::move(problem));
      patchCount_ = check.patches;
      appliedCount_ = check.applied;
    }
    CheckRemovedList();
    std::string news;
    // News is optional and is checked only when news.txt or news.sig exists. ReadSignedByDigest
    // then reports whichever one is missing.
    if (fs::exists(documents_ / "news.txt") || fs::exists(documents_ / "news.sig")) {
      ReadSignedByDigest("news.txt", news);
    }
    return std::move(problems_);
  }

  std::size_t FileCount() const { return fileCount_; }
  std::size_t PatchCount() const { return patchCount_; }
  std::size_t AppliedCount() const { return appliedCount_; }

 private:
  // Reads "name.txt" and tells whether any key verifies it against "name.sig".
  bool ReadSigned(const std::string& name, std::string& text) {
    std::string signature;
    if (!ReadWholeFile(documents_ / (name + ".txt"), text)) {
      Problem(name + ".txt is missing");
      return false;
    }
    if (!ReadWholeFile(documents_ / (name + ".sig"), signature)) {
      Problem(name + ".sig is missing");
      return false;
    }
    if (SignedByAnyOf(text, signature, keys_)) return true;
    Problem(name + ".sig is not a valid signature of " + name + ".txt under any given key");
    return false;
  }

  // Reads a document and tells whether any key verifies it against its signature, the one named by
  // its digest or, in the earlier layout, the one beside it.
  bool ReadSignedByDigest(const std::string& name, std::string& text) {
    if (!ReadWholeFile(documents_ / name, text)) {
      Problem(name + " is missing");
      return false;
    }
    std::string signature;
    // The digest-named signature is tried first and the earlier layout's is the fallback. When
    // both are absent, the message names both paths.
    std::string path = SignaturePath(text);
    if (!ReadWholeFile(documents_ / path, signature)) {
      path = EarlierSignaturePath(name);
      if (!ReadWholeFile(documents_ / path, signature)) {
        Problem(name + " has no signature: neither " + SignaturePath(text) + " nor " + path + " is there");
        return false;
      }
    }
    if (SignedByAnyOf(text, signature, keys_)) return true;
    // path is whichever signature was actually read.
    Problem(path + " is not a valid signature of " + name + " under any given key");
    return false;
  }

  // The delta list the release names, when it names one that can be read; false otherwise (a
  // problem when it is named but missing, altered or not signed).
  bool ReadDeltaList(std::string& text) {
    // In the older layout the list counts as present when either file exists; ReadSigned then
    // reports the partner that is missing.
    if (!info_.contentNamed) {
      return (fs::exists(documents_ / "deltas.txt") || fs::exists(documents_ / "deltas.sig")) &&
             ReadSigned("deltas", text);
    }
    const std::string path = DeltaListPath(info_);
    // An empty path means the release names no delta list.
    if (path.empty()) return false;
    if (!ReadWholeFile(documents_ / path, text)) return Problem(path + ", the delta list latest.txt names, is missing"), false;
    if (Sha256Hex(text) != info_.deltasSha256) return Problem(path + " does not have the SHA-256 of its name"), false;
    return true;
  }

  // The list of removed files the release names: there, with its digest, and read as launchers
  // read it (a list they cannot read fails their update at this address).
  void CheckRemovedList() {
    const std::string path = RemovedListPath(info_);
    // An empty path means no removed list is published, and nothing is checked.
    if (path.empty()) return;
    std::string text;
    std::vector<RemovedFile> removed;
    if (!ReadWholeFile(documents_ / path, text)) return Problem(path + ", the removed files latest.txt names, is missing");
    if (Sha256Hex(text) != info_.removedSha256) return Problem(path + " does not have the SHA-256 of its name");
    if (std::string problem = ReadRemovedList(text, removed); !problem.empty()) {
      Problem(path + " " + problem + "; launchers would fail their update at this address");
    }
  }

  void CheckLauncher() {
    // A version of zero or below means latest.txt publishes no launcher.
    if (info_.launcherVersion <= 0) return;
    const std::string name = LauncherFilePath(info_);
    const fs::path launcher = documents_ / name;
    std::error_code error;
    const auto size = fs::file_size(launcher, error);
    if (error) return Problem(name + " is missing, but latest.txt publishes a launcher");
    if (static_cast<std::int64_t>(size) != info_.launcherSize) {
      Problem(name + " is " + std::to_string(size) + " bytes, latest.txt says " + std::to_string(info_.launcherSize));
    }
    if (Sha256FileHex(launcher) != info_.launcherChecksum) {
      Problem(name + " does not have the SHA-256 that latest.txt lists");
    }
  }

  void CheckFiles(const std::string& text, WorkerPool& pool) {
    std::int64_t total = 0;
    ReadPatchList(text, entries_, total, nullptr);
    // A non-empty text that yields no records fails to parse. An empty text yields an empty list
    // with no problem.
    if (entries_.empty() && !text.empty()) {
      return Problem("checksums.txt is not a valid checksum list; the launcher would read no records");
    }
    fileCount_ = entries_.size();
    std::vector<std::future<std::string>> checks;
    for (const PatchEntry& entry : entries_) {
      // Each task holds a reference into entries_, which must not change until every future below
      // has been read.
      checks.push_back(pool.Submit([this, &entry] { return CheckFile(entry); }));
    }
    // Results are read in submission order, so problems appear in list order whichever thread
    // finished first.
    for (auto& check : checks) {
      if (std::string problem = check.get(); !problem.empty()) Problem(problem);
    }
  }

  // What is wrong with the compressed copy of one listed file; empty when nothing is.
  std::string CheckFile(const PatchEntry& entry) const {
    const std::string name = GameFilePath(info_.contentNamed, entry);
    const fs::path gz = documents_ / name;
    std::error_code error;
    const auto size = fs::file_size(gz, error);
    if (error) return name + " is missing";
    if (static_cast<std::int64_t>(size) != entry.compressedSize) {
      return name + " is " + std::to_string(size) + " bytes, checksums.txt says " +
             std::to_string(entry.compressedSize);
    }
    if (Sha256FileHex(gz) != entry.sha256)
      return name + " does not have the SHA-256 that checksums.txt lists";
    const GzipContent content = InspectGzip(gz);
    if (!content.complete) return name + " is not a complete gzip file";
    // The expanded size and CRC are what InspectGzip reports for the stream; both must match the
    // list's record.
    if (content.size != entry.size || Crc32Hex(content.crc) != entry.crc) {
      return name + " expands to " + std::to_string(content.size) + " bytes with CRC " +
             Crc32Hex(content.crc) + ", checksums.txt says " + std::to_string(entry.size) +
             " bytes with CRC " + entry.crc;
    }
    return {};
  }

  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  fs::path tree_;
  fs::path documents_;
  fs::path previousDocuments_;
  std::vector<std::string> keys_;
  ReleaseInfo info_;          // the release document, once read
  PreviousRelease previous_;  // the release of the --previous tree, once read
  std::vector<std::string> problems_;
  std::vector<PatchEntry> entries_;
  std::size_t fileCount_ = 0;
  std::size_t patchCount_ = 0;
  std::size_t appliedCount_ = 0;
};

}  // namespace

int RunVerify(std::span<const std::string> args) {
  // --public may be given more than once; options.All collects every key file.
  static constexpr OptionSpec kSpecs[] = {{"tree"}, {"public", true}, {"previous"}};
  Options options;
  std::string problem = ParseOptions(args, kSpecs, options);
  if (problem.empty() && (!options.Has("tree") || !options.Has("public"))) {
    problem = "--tree and at least one --public are required";
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "vexmor-publish verify: %s\n", problem.c_str());
    return 2;
  }
  std::optional<std::vector<std::string>> keys = ReadPublicKeys(options.All("public"), "verify");
  if (!keys) return 1;
  const fs::path tree = options.Get("tree");
  if (!fs::is_directory(tree)) {
    std::fprintf(stderr, "vexmor-publish verify: %s is not a folder\n", tree.c_str());
    return 1;
  }
  const fs::path previous = options.Get("previous");
  // --previous is optional, but when it is given it must contain a new_launcher folder.
  if (options.Has("previous") && !fs::is_directory(previous / "new_launcher")) {
    std::fprintf(stderr, "vexmor-publish verify: %s is not a published tree\n", previous.c_str());
    return 1;
  }
  TreeCheck check(tree, std::move(*keys), previous);
  const std::vector<std::string> problems = check.Run();
  for (const std::string& line : problems) std::printf("%s\n", line.c_str());
  if (!problems.empty()) {
    // For example, 1 problem prints "1 problem" and 3 print "3 problems".
    std::printf("%zu problem%s in %s\n", problems.size(), problems.size() == 1 ? "" : "s", tree.c_str());
    return 1;
  }
  std::printf("%s is sound: every signature verifies and all %zu files match the checksum list\n",
              tree.c_str(), check.FileCount());
  if (check.PatchCount() > 0) {
    // For example, one patch prints "1 patch matches" and two print "2 patches match".
    std::printf("%zu patch%s match%s the delta list; %zu applied to the old version%s in %s\n", check.PatchCount(),
                check.PatchCount() == 1 ? "" : "es", check.PatchCount() == 1 ? "es" : "", check.AppliedCount(),
                check.AppliedCount() == 1 ? "" : "s", previous.empty() ? "(no --previous tree)" : previous.c_str());
  }
  return 0;
}

}  // namespace vexmor::publish
