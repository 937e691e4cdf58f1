#include <chrono>
#include <cstdio>
#include <optional>
#include <set>

#include "support/digest/crc32.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_stream.h"
#include "support/patchinfo/list_fields.h"
#include "support/release/launcher_version_mark.h"
#include "tools/publish/arguments.h"
#include "tools/publish/commands.h"
#include "support/release/served_paths.h"
#include "tools/publish/compressor.h"
#include "tools/publish/content_layout.h"
#include "tools/publish/delta_builder.h"
#include "tools/publish/documents.h"
#include "tools/publish/expiry.h"
#include "tools/publish/file_io.h"
#include "tools/publish/gzip_inspect.h"
#include "tools/publish/interruption.h"
#include "tools/publish/previous_release.h"
#include "tools/publish/release_checks.h"
#include "tools/publish/release_history.h"
#include "tools/publish/signer.h"
#include "tools/publish/tree_scan.h"
#include "tools/publish/tree_swap.h"
#include "tools/publish/worker_pool.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kProbeText = "ok\n";
// Launchers never go back below a version they accepted: a jump further than this is more likely a
// typo than a plan, and would be undone only by new keys (docs/operators.md).
constexpr std::int32_t kLargestVersionStep = 1000;
// The release document gives the launcher's size as a signed 32-bit number.
constexpr std::int64_t kLargestLauncherSize = 0x7FFFFFFF;
// The memory the patches being made at once may take together, in MiB: a few patches of large
// files at once (about 350 MiB each, DeltaSegments), on the machine an operator builds on.
constexpr std::int32_t kDefaultMemoryBudgetMiB = 2048;
// Players who skip up to three releases still get patches; each release kept costs the disk of the
// compressed files that later releases changed, and a patch per changed file at each build.
constexpr int kDefaultDeltaHistory = 3;

// Everything a build needs, read and checked before anything is written.
struct BuildPlan {
  fs::path root;
  fs::path tree;
  RootScan scan;
  KeyHandle key;
  // The public halves that may have signed the tree being replaced and the history: --key's, and
  // the old ones named for a re-key.
  std::vector<std::string> publicKeys;
  bool contentNamed = true;  // the layout written; false: the earlier one, by listed path
  ReleaseValues release;
  std::string launcherSource;  // path of the launcher executable, empty when none is published
  std::string news;
  bool hasNews = false;
  bool deltas = true;
  std::int64_t maxDeltaSize = kLargestListedSize;  // every file gets patches unless told otherwise
  std::size_t jobs = WorkerPool::DefaultSize();     // files compressed and patches made at once
  std::int64_t memoryBudget = std::int64_t{kDefaultMemoryBudgetMiB} << 20;
  PreviousRelease previous;  // of the tree being replaced
  // Releases kept beside the tree for patches (0: none kept, patches from the tree being replaced
  // only), and those of them that verify, newest first.
  int deltaHistory = kDefaultDeltaHistory;
  std::vector<KeptRelease> history;
};

bool IsInside(const fs::path& inner, const fs::path& outer) {
  const fs::path relative = inner.lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

// A launcher built with another number than the one it is published as finds itself out of date
// at every start: launchers that do not compare their own file with the published one replace
// themselves again and again. The number is read from the file's bytes, so this works for a
// launcher built for any system; one without the mark is only warned of.
void CheckLauncherVersion(const std::string& launcher, std::int32_t published, std::vector<std::string>& problems) {
  std::string bytes;
  if (!ReadWholeFile(launcher, bytes)) {
    problems.push_back(launcher + ": the launcher executable cannot be read");
    return;
  }
  const std::optional<std::int32_t> carried = FindLauncherVersionMark(bytes);
  if (!carried) {
    std::fprintf(stderr, "warning: %s carries no launcher version mark; it is published as version %d unchecked\n",
                 launcher.c_str(), published);
  } else if (*carried != published) {
    problems.push_back(launcher + " carries launcher version " + std::to_string(*carried) +
                       ", not --launcher-version " + std::to_string(published));
  }
}

// Reads the options into a plan; returns the problems, empty when the build can go ahead.
std::vector<std::string> Plan(const Options& options, BuildPlan& plan) {
  std::vector<std::string> problems;
  plan.root = options.Get("root");
  // The tree is swapped as a whole with a folder beside it, so it needs a name of its own:
  // "tree/", "." and "sub/.." become the folder they stand for.
  plan.tree = fs::absolute(options.Get("out")).lexically_normal();
  if (!plan.tree.has_filename()) plan.tree = plan.tree.parent_path();

  const auto gameVersion = ParsePositiveNumber(options.Get("game-version"));
  if (!gameVersion) problems.push_back("--game-version must be a number from 1 to 2147483647");
  plan.release.gameVersion = gameVersion.value_or(0);

  if (options.Has("launcher") != options.Has("launcher-version")) {
    problems.push_back("--launcher and --launcher-version go together");
  } else if (options.Has("launcher")) {
    const auto version = ParsePositiveNumber(options.Get("launcher-version"));
    if (!version) problems.push_back("--launcher-version must be a number from 1 to 2147483647");
    plan.launcherSource = options.Get("launcher");
    std::error_code error;
    const auto size = fs::file_size(plan.launcherSource, error);
    if (error || !fs::is_regular_file(plan.launcherSource)) {
      problems.push_back(plan.launcherSource + ": the launcher executable cannot be read");
    } else if (static_cast<std::int64_t>(size) > kLargestLauncherSize) {
      problems.push_back(plan.launcherSource + ": the release document carries sizes below 2 GiB only");
    } else if (version) {
      CheckLauncherVersion(plan.launcherSource, *version, problems);
    }
    plan.release.launcher = PublishedLauncher{version.value_or(0), 0, {}};
  }

  if (options.Has("announce-version") != options.Has("announce-link")) {
    problems.push_back("--announce-version and --announce-link go together");
  } else if (options.Has("announce-version")) {
    const auto version = ParsePositiveNumber(options.Get("announce-version"));
    if (!version) problems.push_back("--announce-version must be a number from 1 to 2147483647");
    plan.release.announceVersion = version.value_or(0);
    plan.release.announceLink = options.Get("announce-link");
  }
  const auto days = options.Has("expires-in-days") ? ParseExpiryDays(options.Get("expires-in-days"))
                                                   : std::optional<std::int32_t>(kDefaultExpiryDays);
  if (!days) {
    problems.push_back(ExpiryDaysProblem());
  } else {
    plan.release.expires = ExpiryFromNow(*days);
  }
  plan.contentNamed = !options.Has("legacy-layout");
  plan.deltas = !options.Has("no-deltas");
  if (options.Has("max-delta-size")) {
    auto size = DecimalSize(options.Get("max-delta-size"));
    if (size == 0) size.reset();
    if (!size) problems.push_back("--max-delta-size must be a number of bytes from 1 to " + std::to_string(kLargestListedSize));
    if (!plan.deltas) problems.push_back("--max-delta-size and --no-deltas exclude each other");
    plan.maxDeltaSize = size.value_or(0);
  }
  if (options.Has("jobs")) {
    const auto jobs = ParsePositiveNumber(options.Get("jobs"));
    if (!jobs) problems.push_back("--jobs must be a number from 1 to 2147483647");
    plan.jobs = static_cast<std::size_t>(jobs.value_or(1));
  }
  if (options.Has("memory-budget")) {
    const auto mebibytes = ParsePositiveNumber(options.Get("memory-budget"));
    if (!mebibytes) problems.push_back("--memory-budget must be a number of MiB from 1 to 2147483647");
    plan.memoryBudget = std::int64_t{mebibytes.value_or(1)} << 20;
  }
  if (options.Has("delta-history")) {
    const std::string text = options.Get("delta-history");
    const auto count = text == "0" ? std::optional<std::int32_t>(0) : ParsePositiveNumber(text);
    if (!count) problems.push_back("--delta-history must be a number of releases from 0 to 2147483647");
    if (!plan.deltas) problems.push_back("--delta-history and --no-deltas exclude each other");
    plan.deltaHistory = count.value_or(0);
  }
  plan.release.websiteLink = options.Get("website");
  plan.release.forumLink = options.Get("forum");
  for (const auto& [option, link] :
       {std::pair{"--announce-link", plan.release.announceLink},
        std::pair{"--website", plan.release.websiteLink}, std::pair{"--forum", plan.release.forumLink}}) {
    const std::string name(option);
    if (options.Has(name.substr(2)) && !LinkProblem(link).empty()) {
      problems.push_back(name + " " + LinkProblem(link));
    }
  }

  if (options.Has("news")) {
    plan.hasNews = true;
    if (!ReadWholeFile(options.Get("news"), plan.news)) {
      problems.push_back(options.Get("news") + ": the news cannot be read");
    }
    for (const std::string& problem : NewsLinkProblems(plan.news)) {
      problems.push_back(options.Get("news") + ": " + problem);
    }
    for (const std::string& warning : NewsWarnings(plan.news)) {
      std::fprintf(stderr, "warning: %s %s\n", options.Get("news").c_str(), warning.c_str());
    }
  }

  std::string keyError;
  plan.key = LoadSigningKey(options.Get("key"), keyError);
  if (!plan.key) problems.push_back(keyError);
  if (plan.key) plan.publicKeys.push_back(PublicKeyPem(plan.key.get()));
  if (const auto oldKeys = ReadPublicKeys(options.All("old-public"), "build")) {
    plan.publicKeys.insert(plan.publicKeys.end(), oldKeys->begin(), oldKeys->end());
  } else {
    problems.push_back("--old-public must name PEM RSA public keys");
  }

  plan.scan = ScanRoot(plan.root);
  problems.insert(problems.end(), plan.scan.problems.begin(), plan.scan.problems.end());

  std::error_code error;
  const fs::path root = fs::weakly_canonical(plan.root, error);
  const fs::path tree = fs::weakly_canonical(plan.tree, error);
  if (!error && (tree == root || IsInside(tree, root) || IsInside(root, tree))) {
    problems.push_back("the tree and the game root must not lie inside one another");
  }
  if (!error && (root == HistoryFolder(tree) || IsInside(root, HistoryFolder(tree)))) {
    problems.push_back("the game root must not lie inside " + HistoryFolder(plan.tree).string() +
                       ", where the releases kept for patches are");
  }
  if (fs::exists(fs::symlink_status(plan.tree))) {
    // The old tree is replaced as a whole: make sure it is one, and not a folder of other things.
    if (!fs::is_directory(fs::symlink_status(plan.tree))) {
      problems.push_back(plan.tree.string() + " exists and is not a folder");
    } else if (!fs::is_empty(plan.tree, error) && !fs::exists(plan.tree / "cdn_status.txt")) {
      problems.push_back(plan.tree.string() +
                         " is not empty and is not a published tree; it is not replaced");
    } else if (plan.key) {
      std::vector<std::string> warnings;
      plan.previous = ReadPreviousRelease(plan.tree / "new_launcher", plan.publicKeys, warnings);
      for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
      // Replacing a release nobody can vouch for would skip every check against it (the version,
      // the files of that version) and lose its history: a wrong --key is refused, and a re-key
      // names the public key that signed the tree.
      if (HoldsRelease(plan.tree / "new_launcher") && !plan.previous.trusted) {
        problems.push_back("the release in " + plan.tree.string() +
                           " does not verify under --key: check --key, or, to sign with a new key, name the public"
                           " key that signed it with --old-public");
      }
    }
  }
  if (plan.deltas && plan.key) {
    std::vector<std::string> warnings;
    plan.history = ReadHistory(HistoryFolder(plan.tree), plan.deltaHistory, plan.publicKeys, warnings);
    for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
  }
  // Launchers that accepted a release refuse every older one.
  if (gameVersion && *gameVersion < plan.previous.gameVersion) {
    problems.push_back("--game-version " + std::to_string(*gameVersion) + " is below " +
                       std::to_string(plan.previous.gameVersion) +
                       ", the version of the release it replaces, which launchers refuse to go back from; to roll "
                       "back, publish the old files under a version above " +
                       std::to_string(plan.previous.gameVersion));
  }
  if (gameVersion && plan.previous.gameVersion > 0 && *gameVersion - plan.previous.gameVersion > kLargestVersionStep &&
      !options.Has("allow-version-jump")) {
    problems.push_back("--game-version " + std::to_string(*gameVersion) + " is more than " +
                       std::to_string(kLargestVersionStep) + " above " + std::to_string(plan.previous.gameVersion) +
                       ", the release it replaces; launchers never go back below it: if it is meant, add"
                       " --allow-version-jump");
  }
  return problems;
}

// The gzip copies of the last build, kept where the source has not changed.
struct Reuse {
  std::vector<bool> reused;
  std::vector<CompressedFile> content;
};

Reuse FindReusable(const BuildPlan& plan, const fs::path& staged, WorkerPool& pool) {
  const std::vector<SourceFile>& files = plan.scan.files;
  Reuse reuse{std::vector<bool>(files.size()), std::vector<CompressedFile>(files.size())};
  const fs::path oldDocuments = plan.tree / "new_launcher";
  if (!plan.previous.trusted) return reuse;
  std::int64_t total = 0;
  for (const SourceFile& file : files) total += file.size;
  ProgressMeter progress("Comparing with the last build", total);
  std::vector<std::future<bool>> checks;
  for (std::size_t i = 0; i < files.size(); ++i) {
    checks.push_back(pool.Submit([&, i] {
      // Nothing in here throws: the futures are awaited in order, and later tasks use this frame.
      const auto record = plan.previous.files.find(files[i].listedPath);
      const fs::path old = record == plan.previous.files.end()
                               ? fs::path()
                               : CompressedCopyOf(oldDocuments, plan.previous, record->second);
      std::error_code error;
      const bool same = !Interrupted() && !old.empty() && fs::is_regular_file(fs::symlink_status(old, error)) &&
                        GzipHoldsFile(old, files[i].location, reuse.content[i].crc, reuse.content[i].size);
      progress.Add(files[i].size);
      if (!same) return false;
      const fs::path target = staged / (files[i].listedPath + ".gz");
      fs::create_directories(target.parent_path(), error);
      // A hard link keeps the very same file; a copy serves where links are not allowed.
      fs::create_hard_link(old, target, error);
      return !error || fs::copy_file(old, target, error);
    }));
  }
  for (std::size_t i = 0; i < checks.size(); ++i) {
    while (checks[i].wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) progress.Show();
    reuse.reused[i] = checks[i].get();
  }
  progress.Finish();
  return reuse;
}

// Writes a document and its signature next to it ("x.txt" and "x.sig").
std::string WriteSigned(const fs::path& folder, const std::string& name, std::string_view text,
                        EVP_PKEY* key) {
  const std::string signature = SignDocument(key, text);
  if (signature.empty()) return name + ".txt cannot be signed";
  if (!WriteWholeFile(folder / (name + ".txt"), text) ||
      !WriteWholeFile(folder / (name + ".sig"), signature)) {
    return name + ".txt cannot be written";
  }
  return {};
}

// Another build under a version already published would leave players of that version on its
// earlier files, and a stale mirror could bring those back: a version's files never change. The
// same files signed again (other links, a new expiry, a launcher) are fine.
std::string SameVersionProblem(const BuildPlan& plan, const std::vector<ListedFile>& listed) {
  std::vector<const PreviousRelease*> published;
  if (plan.previous.trusted) published.push_back(&plan.previous);
  for (const KeptRelease& kept : plan.history) published.push_back(&kept.release);
  for (const PreviousRelease* release : published) {
    if (release->gameVersion != plan.release.gameVersion) continue;
    bool same = release->files.size() == listed.size();
    for (std::size_t i = 0; same && i < listed.size(); ++i) {
      const auto record = release->files.find(listed[i].path);
      same = record != release->files.end() && record->second.size == listed[i].size &&
             record->second.crc == Crc32Hex(listed[i].crc);
    }
    if (!same) {
      return "game version " + std::to_string(plan.release.gameVersion) +
             " is published already with other files; players who have it would keep those: publish these under a "
             "higher --game-version";
    }
  }
  return {};
}

// The earlier layout: files by listed path, each list signed on its own.
std::string WriteByPath(const BuildPlan& plan, const fs::path& documents, const std::vector<DeltaEntry>& deltas,
                        const std::string& list, const ReleaseValues& release) {
  // Without patches there is no list: launchers find none, as with a tree built before them.
  if (!deltas.empty()) {
    if (std::string failure = WriteSigned(documents, "deltas", DeltaListText(deltas), plan.key.get());
        !failure.empty()) {
      return failure;
    }
  }
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"latest", ReleaseDocumentText(release)},
                                   std::pair<std::string, std::string>{"checksums", list}}) {
    if (std::string failure = WriteSigned(documents, name, text, plan.key.get()); !failure.empty()) {
      return failure;
    }
  }
  if (plan.hasNews) return WriteSigned(documents, "news", plan.news, plan.key.get());
  return {};
}

// The files earlier releases (the one replaced, those of the history and those it lists as removed)
// installed and this one does not, each version once: launchers remove them while they are still
// that version, so that a rename or a rollback leaves no file behind.
std::vector<RemovedFile> RemovedFiles(const BuildPlan& plan, const std::vector<ListedFile>& listed) {
  std::vector<PatchEntry> published(listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) published[i].path = listed[i].path;
  std::set<RemovedFile> removed;
  auto consider = [&](const RemovedFile& file) {
    if (!IsListedAnyCase(file.path, published)) removed.insert(file);
  };
  std::vector<const PreviousRelease*> earlier;
  if (plan.previous.trusted) earlier.push_back(&plan.previous);
  for (const KeptRelease& kept : plan.history) earlier.push_back(&kept.release);
  for (const PreviousRelease* release : earlier) {
    for (const auto& [path, entry] : release->files) consider({path, entry.size, entry.crc});
    for (const RemovedFile& file : release->removed) consider(file);
  }
  return {removed.begin(), removed.end()};
}

// The content-named layout: every file named by its digest, the lists vouched for by the release
// document, which names them; the files of the releases before it kept beside them, so that a
// player updating to one of those, or served its documents from a cache, finds them all.
std::string WriteContentNamed(const BuildPlan& plan, const fs::path& documents, const std::vector<ListedFile>& listed,
                              const std::vector<DeltaEntry>& deltas, const std::string& list, ReleaseValues release) {
  if (std::string failure = NameByContent(documents, listed, deltas, release.launcher); !failure.empty()) {
    return failure;
  }
  release.contentNamed = true;
  if (WriteObject(documents, list).empty()) return "the checksum list cannot be written";
  if (!deltas.empty()) {
    release.deltasSha256 = WriteObject(documents, DeltaListText(deltas));
    if (release.deltasSha256.empty()) return "the delta list cannot be written";
  }
  if (const std::vector<RemovedFile> removed = RemovedFiles(plan, listed); !removed.empty()) {
    release.removedSha256 = WriteObject(documents, RemovedListText(removed));
    if (release.removedSha256.empty()) return "the list of removed files cannot be written";
  }
  std::vector<std::string> missing;
  if (plan.previous.trusted) {
    if (std::string failure = KeepServed(plan.tree / "new_launcher", ServedFiles(plan.previous), documents, missing);
        !failure.empty()) {
      return failure;
    }
  }
  for (const std::string& file : missing) {
    std::fprintf(stderr, "warning: %s, of the release being replaced, is missing; it is not served any more\n",
                 file.c_str());
  }
  for (const KeptRelease& kept : plan.history) {
    if (!kept.release.info.contentNamed) continue;
    // The history holds what vouches for a release and its compressed files; nothing else of it.
    std::vector<std::string> notKept;
    if (std::string failure = KeepServed(kept.documents, ServedFiles(kept.release), documents, notKept);
        !failure.empty()) {
      return failure;
    }
  }
  if (plan.hasNews) {
    if (std::string failure = WriteSignedByDigest(documents, "news.txt", plan.news, plan.key.get()); !failure.empty()) {
      return failure;
    }
  }
  return WriteSignedByDigest(documents, "latest.txt", ReleaseDocumentText(release), plan.key.get());
}

std::string Build(BuildPlan& plan, const fs::path& staged, std::vector<ListedFile>& listed,
                  int& reusedCount, DeltaResult& deltas) {
  const fs::path documents = staged / "new_launcher";
  const fs::path files = documents / "files";
  std::error_code error;
  fs::create_directories(files, error);
  if (error) return files.string() + " cannot be created: " + error.message();
  if (!WriteWholeFile(staged / "cdn_status.txt", kProbeText)) return "cdn_status.txt cannot be written";

  WorkerPool pool(plan.jobs);
  const Reuse reuse = FindReusable(plan, files, pool);
  if (Interrupted()) return "interrupted";
  std::vector<CompressTask> tasks;
  std::vector<std::size_t> taskFile;
  std::int64_t toCompress = 0;
  for (std::size_t i = 0; i < plan.scan.files.size(); ++i) {
    if (reuse.reused[i]) continue;
    const SourceFile& file = plan.scan.files[i];
    tasks.push_back({file.location, files / (file.listedPath + ".gz")});
    taskFile.push_back(i);
    toCompress += file.size;
  }
  std::vector<CompressedFile> compressed;
  ProgressMeter progress("Compressing", toCompress);
  if (std::string failure = CompressFiles(tasks, pool, progress, compressed); !failure.empty()) {
    return failure;
  }
  progress.Finish();
  reusedCount = static_cast<int>(plan.scan.files.size() - tasks.size());

  listed.resize(plan.scan.files.size());
  for (std::size_t i = 0; i < plan.scan.files.size(); ++i) {
    listed[i].path = plan.scan.files[i].listedPath;
    if (reuse.reused[i]) {
      listed[i].size = reuse.content[i].size;
      listed[i].crc = reuse.content[i].crc;
    }
  }
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    listed[taskFile[t]].size = compressed[t].size;
    listed[taskFile[t]].crc = compressed[t].crc;
  }
  std::vector<std::future<void>> digests;
  for (ListedFile& file : listed) {
    digests.push_back(pool.Submit([&file, &files] {
      const fs::path gz = files / (file.path + ".gz");
      std::error_code sizeError;
      file.compressedSize = static_cast<std::int64_t>(fs::file_size(gz, sizeError));
      file.sha256 = Sha256FileHex(gz);
    }));
  }
  for (auto& digest : digests) digest.get();
  for (const ListedFile& file : listed) {
    // A file may have grown since the scan, and a file that does not compress grows a little.
    if (file.size > kLargestListedSize || file.compressedSize > kLargestListedSize) {
      return file.path + ": too large for the checksum list (it carries sizes up to 2^53 only)";
    }
    if (file.sha256.size() != 64) return file.path + ".gz cannot be read back";
  }

  if (plan.release.launcher) {
    const fs::path launcher = documents / "Vexmor.exe";
    fs::copy_file(plan.launcherSource, launcher, error);
    if (error) return plan.launcherSource + " cannot be copied: " + error.message();
    // Size and digest of the copy that is served, whatever happens to the source meanwhile.
    plan.release.launcher->size = static_cast<std::int64_t>(fs::file_size(launcher, error));
    plan.release.launcher->sha256 = Sha256FileHex(launcher);
    if (error || plan.release.launcher->sha256.size() != 64) return "Vexmor.exe cannot be read back";
    if (plan.release.launcher->size > kLargestLauncherSize) {
      return plan.launcherSource + ": the release document carries sizes below 2 GiB only";
    }
  }
  if (plan.deltas) {
    MemoryBudget memory(plan.memoryBudget);
    const DeltaSources sources{plan.scan.files, listed,    reuse.reused,      plan.previous, plan.tree / "new_launcher",
                               plan.history,    documents, plan.maxDeltaSize, memory};
    if (std::string failure = BuildDeltas(sources, pool, deltas); !failure.empty()) return failure;
    if (Interrupted()) return "interrupted";
  }
  if (std::string refusal = SameVersionProblem(plan, listed); !refusal.empty()) return refusal;
  const std::string list = ChecksumListText(listed);
  ReleaseValues release = plan.release;
  release.checksumsSha256 = Sha256Hex(list);
  return plan.contentNamed ? WriteContentNamed(plan, documents, listed, deltas.deltas, list, release)
                           : WriteByPath(plan, documents, deltas.deltas, list, release);
}

// Keeps the release just published beside the tree for the patches of later builds. The release is
// out already: a history that cannot be written costs later players patches, not this build.
void KeepForPatches(const BuildPlan& plan) {
  const fs::path history = HistoryFolder(plan.tree);
  const fs::path documents = plan.tree / "new_launcher";
  std::vector<std::int32_t> kept;
  PreviousRelease published;
  std::string problem;
  if (!ReadSignedRelease(documents, plan.publicKeys, published)) {
    problem = "the release just published cannot be read back";
  } else {
    // What vouches for the release, and its compressed files: what later patches are made from.
    std::vector<std::string> files{"latest.txt", published.releaseSignature, ChecksumListPath(published.info)};
    if (!published.info.contentNamed) files.push_back("checksums.sig");
    for (const auto& [path, entry] : published.files) {
      files.push_back(GameFilePath(published.info.contentNamed, entry));
    }
    problem = RecordInHistory(history, documents, files, plan.release.gameVersion, plan.deltaHistory, kept);
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "warning: %s; later builds make patches from fewer releases\n", problem.c_str());
  }
  if (kept.empty()) return;
  std::string versions;
  for (std::int32_t version : kept) versions += (versions.empty() ? "" : ", ") + std::to_string(version);
  std::printf("Kept for patches: release%s %s in %s\n", kept.size() == 1 ? "" : "s", versions.c_str(),
              history.c_str());
}

}  // namespace

int RunBuild(std::span<const std::string> args) {
  static constexpr OptionSpec kSpecs[] = {{"root"},         {"out"},
                                          {"game-version"}, {"key"},
                                          {"launcher"},     {"launcher-version"},
                                          {"news"},         {"website"},
                                          {"forum"},        {"announce-version"},
                                          {"announce-link"}, {"expires-in-days"},
                                          {"no-deltas", false, true}, {"max-delta-size"},
                                          {"jobs"},          {"memory-budget"},
                                          {"delta-history"},  {"old-public", true},
                                          {"legacy-layout", false, true}, {"allow-version-jump", false, true}};
  Options options;
  std::string problem = ParseOptions(args, kSpecs, options);
  for (const char* required : {"root", "out", "game-version", "key"}) {
    if (problem.empty() && !options.Has(required)) problem = std::string("--") + required + " is required";
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "vexmor-publish build: %s\n", problem.c_str());
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  BuildPlan plan;
  const std::vector<std::string> problems = Plan(options, plan);
  if (!problems.empty()) {
    for (const std::string& line : problems) std::fprintf(stderr, "vexmor-publish build: %s\n", line.c_str());
    std::fprintf(stderr, "vexmor-publish build: nothing was written\n");
    return 1;
  }

  CatchInterruptions();
  std::string failure;
  StagingFolder staging(plan.tree, failure);
  std::vector<ListedFile> listed;
  int reused = 0;
  DeltaResult deltas;
  if (failure.empty()) failure = Build(plan, staging.path(), listed, reused, deltas);
  if (failure.empty()) failure = staging.SwapIntoPlace();
  if (!failure.empty()) {
    std::fprintf(stderr, "vexmor-publish build: %s\nvexmor-publish build: the tree was left as it was\n",
                 failure.c_str());
    return 1;
  }

  std::int64_t bytes = 0;
  std::int64_t compressedBytes = 0;
  for (const ListedFile& file : listed) {
    bytes += file.size;
    compressedBytes += file.compressedSize;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "Published %zu file%s (%.1f MiB, %.1f MiB compressed; %d kept from the last build) to %s in %.1f s\n",
      listed.size(), listed.size() == 1 ? "" : "s", static_cast<double>(bytes) / 1048576.0,
      static_cast<double>(compressedBytes) / 1048576.0, reused, plan.tree.c_str(), seconds);
  if (plan.deltas) {
    std::int64_t patchBytes = 0;
    for (const DeltaEntry& delta : deltas.deltas) patchBytes += delta.patchSize;
    std::printf("Patches: %d made, %d kept from the last build (%.1f MiB)\n", deltas.made, deltas.kept,
                static_cast<double>(patchBytes) / 1048576.0);
    KeepForPatches(plan);
  }
  return 0;
}

}  // namespace vexmor::publish
