/*
 * Checks a tree's published patches against its signed lists, using the worker pool. CheckDeltas
 * parses the delta list and refuses it whole if it is malformed or names a path the checksum list
 * lacks. It then submits one content-digest task per distinct patched path and one CheckOne task
 * per record. CheckOne checks the patch file's size, digest and frame split. When ReadOldVersion
 * finds the starting version in the earlier tree, CheckOne also decodes the patch and compares the
 * output's CRC and SHA-256. Outcomes are gathered in list order, and then each record's to_sha256
 * is compared with what its file's ".gz" expands to.
 */
#include "tools/publish/delta_check.h"

#include <exception>
#include <future>
#include <map>

#include "support/delta/delta_segments.h"
#include "support/digest/crc32.h"
#include "support/digest/sha256_stream.h"
#include "support/patchinfo/delta_list.h"
#include "support/release/served_paths.h"
#include "tools/publish/file_io.h"
#include "tools/publish/gzip_inspect.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// An empty problem with applied false means only the patch file itself was checked, because its
// old version was not at hand.
struct Outcome {
  std::string problem;
  bool applied = false;
};

// Whether the earlier tree holds the version a patch starts from; then it is in previous.
bool ReadOldVersion(const fs::path& previousDocuments, const PreviousRelease& release, const DeltaEntry& delta,
                    std::string& previous) {
  const auto record = release.files.find(delta.path);
  // With no earlier tree, an untrusted release or no record of the path, the patch is not applied
  // at all.
  if (previousDocuments.empty() || !release.trusted || record == release.files.end()) return false;
  const fs::path gz = CompressedCopyOf(previousDocuments, release, record->second);
  // The expansion is capped at fromSize, and size and CRC must both match the record. An earlier
  // tree holding another version of the path gives false, not a problem.
  return fs::is_regular_file(gz) && ExpandGzipFile(gz, delta.fromSize, previous) == GzipExpansion::kDone &&
         static_cast<std::int64_t>(previous.size()) == delta.fromSize &&
         Crc32Hex(Crc32(0, previous.data(), previous.size())) == delta.fromCrc;
}

Outcome CheckOne(const fs::path& documents, bool contentNamed, const DeltaEntry& delta, const PatchEntry& file,
                 const fs::path& previousDocuments, const PreviousRelease& release) {
  const std::string name = PatchFilePath(contentNamed, delta);
  std::string patch;
  // The checks stop at the first problem found, which names the patch file.
  if (!ReadWholeFile(documents / name, patch)) return {name + " is missing"};
  if (static_cast<std::int64_t>(patch.size()) != delta.patchSize) {
    return {name + " is " + std::to_string(patch.size()) + " bytes, deltas.txt says " + std::to_string(delta.patchSize)};
  }
  if (Sha256Hex(patch) != delta.patchSha256) return {name + " does not have the SHA-256 that deltas.txt lists"};
  std::vector<std::string_view> frames;
  // The frames must follow the form DeltaSegments gives for these two sizes: one frame, or one
  // frame per segment.
  if (std::string problem = SplitDeltaFrames(patch, DeltaSegments(delta.fromSize, file.size), frames);
      !problem.empty()) {
    return {name + " " + problem};
  }
  std::string previous;
  // A missing old version is not reported; the outcome stays unapplied.
  if (!ReadOldVersion(previousDocuments, release, delta, previous)) return {};
  std::uint32_t crc = 0;
  Sha256Stream digest;
  // The output is never held whole. Reference bytes are copied from previous at each segment's
  // offset, and the output only feeds the running CRC and SHA-256.
  const std::string problem = DecodeDeltaSegments(
      patch, delta.fromSize, file.size,
      [&previous](std::int64_t offset, char* buffer, std::size_t size) {
        previous.copy(buffer, size, static_cast<std::size_t>(offset));
        return true;
      },
      [&](std::string_view bytes) {
        crc = Crc32(crc, bytes.data(), bytes.size());
        digest.Update(bytes.data(), bytes.size());
        return true;
      });
  if (!problem.empty()) return {name + " " + problem + " to the old version in the previous tree"};
  if (Crc32Hex(crc) != file.crc) return {name + " gives a file with another CRC than checksums.txt lists"};
  if (digest.FinishHex() != delta.toSha256) {
    return {name + " gives a file with another SHA-256 than deltas.txt lists"};
  }
  return {{}, true};
}

}  // namespace

DeltaCheck CheckDeltas(const fs::path& documents, bool contentNamed, std::string_view list,
                       const std::vector<PatchEntry>& listed, const fs::path& previousDocuments,
                       const PreviousRelease& previous, WorkerPool& pool) {
  DeltaCheck check;
  std::vector<DeltaEntry> deltas;
  if (std::string problem = ReadDeltaList(list, deltas); !problem.empty()) {
    check.problems.push_back("deltas.txt " + problem + "; launchers would use none of its patches");
    return check;
  }
  // After this check, each byPath.at below finds the entry for its record's path.
  if (const DeltaEntry* unlisted = FindUnlistedDelta(deltas, listed)) {
    check.problems.push_back("deltas.txt has a patch of " + unlisted->path +
                             ", which checksums.txt does not list; launchers would use none of its patches");
    return check;
  }
  // Records are counted here even if the later checks find problems with them.
  check.patches = deltas.size();
  std::map<std::string_view, const PatchEntry*> byPath;
  // If a path is listed twice, emplace keeps its first entry.
  for (const PatchEntry& entry : listed) byPath.emplace(entry.path, &entry);
  // What each patched file's ".gz" expands to: the file its patches must be listed as giving.
  std::map<std::string_view, std::future<std::string>> contents;
  for (const DeltaEntry& delta : deltas) {
    // If a file has patches from three old CRCs, its ".gz" is still expanded only once.
    if (contents.contains(delta.path)) continue;
    contents.emplace(delta.path, pool.Submit([gz = documents / GameFilePath(contentNamed, *byPath.at(delta.path))] {
                       return GzipContentSha256(gz);  // nothing in it throws
                     }));
  }
  std::vector<std::future<Outcome>> outcomes;
  for (const DeltaEntry& delta : deltas) {
    const PatchEntry& file = *byPath.at(delta.path);
    // The tasks hold references to this frame's data (deltas, listed, documents). Every future is
    // awaited below before the function returns.
    outcomes.push_back(pool.Submit([&documents, contentNamed, &delta, &file, &previousDocuments, &previous] {
      // Nothing may leave a task: the futures are awaited in order, and later tasks use this frame.
      try {
        return CheckOne(documents, contentNamed, delta, file, previousDocuments, previous);
      } catch (const std::exception& error) {
        return Outcome{PatchFilePath(contentNamed, delta) + " cannot be checked: " + error.what()};
      }
    }));
  }
  // Problems are added in list order, because each future is awaited in turn.
  for (auto& future : outcomes) {
    Outcome outcome = future.get();
    if (!outcome.problem.empty()) check.problems.push_back(std::move(outcome.problem));
    check.applied += outcome.applied;
  }
  std::map<std::string_view, std::string> contentSha256;
  // These digests are collected only after every patch outcome has been gathered.
  for (auto& [path, future] : contents) contentSha256.emplace(path, future.get());
  for (const DeltaEntry& delta : deltas) {
    // A ".gz" that does not expand is reported with the files already.
    const std::string& content = contentSha256.at(delta.path);
    // An empty digest skips the comparison, so a ".gz" that failed to expand adds no second
    // problem here.
    if (!content.empty() && content != delta.toSha256) {
      check.problems.push_back("deltas.txt lists " + PatchFilePath(contentNamed, delta) + " as giving another file than " +
                               GameFilePath(contentNamed, *byPath.at(delta.path)) + " holds (its SHA-256 differs)");
    }
  }
  return check;
}

}  // namespace vexmor::publish
