#include "tools/publish/delta_builder.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <set>

#include "support/digest/crc32.h"
#include "support/delta/delta_frame.h"
#include "support/delta/delta_segments.h"
#include "support/digest/sha256_file.h"
#include "support/digest/sha256_stream.h"
#include "tools/publish/delta_patch.h"
#include "tools/publish/file_io.h"
#include "tools/publish/gzip_inspect.h"
#include "tools/publish/progress.h"

namespace vexmor::publish {
namespace fs = std::filesystem;
namespace {

// What a patch task gives: its failure, or the record of the patch it kept, or why it kept none.
struct Made {
  std::string failure;
  std::optional<DeltaEntry> delta;
  std::string noPatch;
};

// An earlier release a patch may start from: the tree being replaced, or one of the history.
struct OldRelease {
  const fs::path* documents;
  const PreviousRelease* release;
};

// One patch to make: from the version of a file in an earlier release.
struct PatchTask {
  std::size_t file;
  const OldRelease* from;
};

void Warn(const std::string& text) { std::fprintf(stderr, "warning: %s\n", text.c_str()); }

// An operator who expected a patch learns why there is none.
void SayNoPatch(const std::string& path, const PatchEntry& from, const std::string& why) {
  std::printf("No patch for %s from its version of %lld bytes (CRC %s): %s\n", path.c_str(),
              static_cast<long long>(from.size), from.crc.c_str(), why.c_str());
}

std::string MaxSizeReason(std::int64_t maxSize) {
  return "larger than --max-delta-size " + std::to_string(maxSize) + " bytes";
}

// Removes a scratch file of the build when it goes.
class ScratchFile {
 public:
  explicit ScratchFile(fs::path path) : path_(std::move(path)) {}
  ~ScratchFile() {
    std::error_code error;
    fs::remove(path_, error);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// What keeps the patch file from giving `size` bytes with the SHA-256 `sha256` when applied to
// previous; empty when nothing does.
std::string PatchResultProblem(std::string_view previous, const fs::path& patch, std::int64_t size,
                               const std::string& sha256) {
  std::string bytes;
  if (!ReadWholeFile(patch, bytes)) return "cannot be read back";
  std::vector<std::string_view> frames;
  const auto previousSize = static_cast<std::int64_t>(previous.size());
  if (std::string problem = SplitDeltaFrames(bytes, DeltaSegments(previousSize, size), frames); !problem.empty()) {
    return problem;
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  if (std::string problem = DecodeDelta(previous, bytes, result.data(), result.size()); !problem.empty()) {
    return problem;
  }
  return Sha256Hex(result) == sha256 ? std::string() : "does not give the file it was made for";
}

class Builder {
 public:
  Builder(const DeltaSources& sources, WorkerPool& pool, DeltaResult& result)
      : sources_(sources), pool_(pool), result_(result), perFile_(sources.files.size()) {
    // The tree being replaced first: it is the version most players have.
    if (sources.previous.trusted) olds_.push_back({&sources.previousDocuments, &sources.previous});
    for (const KeptRelease& kept : sources.history) olds_.push_back({&kept.documents, &kept.release});
  }

  std::string Run() {
    if (sources_.previous.trusted) KeepUnchanged();
    if (std::string failure = MakeMissing(); !failure.empty()) return failure;
    for (std::vector<DeltaEntry>& deltas : perFile_) {
      for (DeltaEntry& delta : deltas) result_.deltas.push_back(std::move(delta));
    }
    return {};
  }

 private:
  bool WithinLimit(std::int64_t size) const { return size <= sources_.maxSize; }

  void KeepUnchanged() {
    for (std::size_t i = 0; i < sources_.files.size(); ++i) {
      const ListedFile& file = sources_.listed[i];
      if (!sources_.unchanged[i] || !WithinLimit(file.size)) continue;
      std::string content;  // the SHA-256 of the file published, taken once a patch may be kept
      for (const DeltaEntry& delta : sources_.previous.deltas) {
        if (delta.path != file.path || !WithinLimit(delta.fromSize) || delta.patchSize >= file.compressedSize) {
          continue;
        }
        if (content.empty()) content = Sha256FileHex(sources_.files[i].location);
        if (delta.toSha256 != content) {
          Warn("the previous " + DeltaPatchPath(delta) + " gives another file than " + file.path +
               " (its signed SHA-256 differs) and is not kept");
          continue;
        }
        if (Keep(delta, file.size)) {
          perFile_[i].push_back(delta);
          ++result_.kept;
        }
      }
    }
  }

  // Whether a patch's first frame is of the size its form gives (DeltaSegments). Publishers before
  // the frame-by-frame form made one frame for files of any size, which launchers now read as
  // unusable when the file's versions together exceed kWholeDeltaBytes.
  static bool HasItsForm(const fs::path& patch, const DeltaEntry& delta, std::int64_t size) {
    std::string head(18, '\0');  // the longest frame header
    const FileHandle file = OpenFile(patch, "rb");
    head.resize(file ? std::fread(head.data(), 1, head.size(), file.get()) : 0);
    return FrameContentSize(head) == DeltaSegments(delta.fromSize, size).front().size;
  }

  // Links a previous patch into the new tree when it is still the file its record describes, of
  // the form launchers read.
  bool Keep(const DeltaEntry& delta, std::int64_t fileSize) {
    const fs::path old = PatchOf(sources_.previousDocuments, sources_.previous, delta);
    const fs::path target = sources_.documents / DeltaPatchPath(delta);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    // A hard link keeps the very same file; a copy serves where links are not allowed. What is
    // checked is what the new tree holds.
    fs::create_hard_link(old, target, error);
    if (error) {
      error.clear();
      fs::copy_file(old, target, error);
    }
    const auto size = fs::file_size(target, error);
    if (error || static_cast<std::int64_t>(size) != delta.patchSize || Sha256FileHex(target) != delta.patchSha256) {
      Warn("the previous " + DeltaPatchPath(delta) + " does not match its signed record and is not kept");
      fs::remove(target, error);
      return false;
    }
    if (!HasItsForm(target, delta, fileSize)) {
      Warn("the previous " + DeltaPatchPath(delta) + " is one frame for a file that now gets a frame per segment;"
           " it is not kept, and a new patch is made where its old version is still at hand");
      fs::remove(target, error);
      return false;
    }
    return true;
  }

  // The earlier versions of each file to make patches from: one per old CRC, as the patch file is
  // named by it (and so one per old size and CRC), none of the content being published and none a
  // patch kept from the previous tree starts from. So players of every release kept get patches,
  // whatever became of the previous delta list (refused, lost, or signed with a key since rotated).
  std::vector<PatchTask> PlanMissing() const {
    std::vector<PatchTask> tasks;
    for (std::size_t i = 0; i < sources_.files.size(); ++i) {
      const ListedFile& file = sources_.listed[i];
      std::set<std::string> fromCrcs;
      for (const DeltaEntry& kept : perFile_[i]) fromCrcs.insert(kept.fromCrc);
      for (const OldRelease& old : olds_) {
        const auto record = old.release->files.find(file.path);
        if (record == old.release->files.end()) continue;
        const PatchEntry& from = record->second;
        const bool current = from.size == file.size && from.crc == Crc32Hex(file.crc);
        if (current || !fromCrcs.insert(from.crc).second) continue;
        if (!WithinLimit(file.size) || !WithinLimit(from.size)) {
          SayNoPatch(file.path, from, MaxSizeReason(sources_.maxSize));
        } else {
          tasks.push_back({i, &old});
        }
      }
    }
    return tasks;
  }

  std::string MakeMissing() {
    const std::vector<PatchTask> planned = PlanMissing();
    std::int64_t total = 0;
    for (const PatchTask& task : planned) total += sources_.listed[task.file].size;
    ProgressMeter progress("Making patches", total);
    std::vector<std::future<Made>> tasks;
    for (const PatchTask& task : planned) {
      tasks.push_back(pool_.Submit([this, task, &progress] {
        // Nothing may leave a task: the futures are awaited in order, and later tasks use this frame.
        try {
          return MakeOne(task, progress);
        } catch (const std::exception& error) {
          return Made{sources_.listed[task.file].path + ": no patch can be made: " + error.what(), std::nullopt, {}};
        }
      }));
    }
    std::string failure;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      while (tasks[t].wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) progress.Show();
      Made made = tasks[t].get();
      if (failure.empty()) failure = std::move(made.failure);
      if (!made.noPatch.empty()) {
        SayNoPatch(sources_.listed[planned[t].file].path,
                   planned[t].from->release->files.at(sources_.listed[planned[t].file].path), made.noPatch);
      }
      if (made.delta) {
        perFile_[planned[t].file].push_back(std::move(*made.delta));
        ++result_.made;
      }
    }
    if (failure.empty()) progress.Finish();
    return failure;
  }

  Made MakeOne(const PatchTask& task, ProgressMeter& progress) const {
    const ListedFile& file = sources_.listed[task.file];
    const PatchEntry& from = task.from->release->files.at(file.path);
    const fs::path oldGzip = CompressedCopyOf(*task.from->documents, *task.from->release, from);
    if (Sha256FileHex(oldGzip) != from.sha256) {
      Warn(oldGzip.string() + " is not the one its checksum list signs; " + file.path + " gets no patch from it");
      progress.Add(file.size);
      return {{}, std::nullopt, "its compressed copy is not the one its list signs"};
    }
    const MemoryBudget::Share memory(sources_.memory, PatchMemoryBytes(from.size, file.size));
    DeltaEntry delta{file.path, from.size, from.crc, 0, {}, {}};
    const fs::path patch = sources_.documents / DeltaPatchPath(delta);
    std::error_code error;
    fs::create_directories(patch.parent_path(), error);
    if (error) return {patch.parent_path().string() + " cannot be created: " + error.message(), std::nullopt, {}};
    Made made = from.size + file.size <= kWholeDeltaBytes
                    ? MakeWhole(task, oldGzip, patch, progress, delta)
                    : MakeSegmented(task, oldGzip, patch, progress, delta);
    if (!made.failure.empty() || !made.noPatch.empty()) return made;
    delta.patchSize = static_cast<std::int64_t>(fs::file_size(patch, error));
    if (error) return {patch.string() + " cannot be read back", std::nullopt, {}};
    // A patch that saves nothing over the compressed copy only costs the launcher work.
    if (delta.patchSize >= file.compressedSize) {
      fs::remove(patch, error);
      if (error) return {patch.string() + " cannot be removed: " + error.message(), std::nullopt, {}};
      return {{}, std::nullopt,
              "the patch (" + std::to_string(delta.patchSize) + " bytes) is not smaller than the compressed file (" +
                  std::to_string(file.compressedSize) + " bytes)"};
    }
    return {{}, std::move(delta), {}};
  }

  // The version was chosen by its signed size and CRC: one patch per path and old CRC holds only
  // when the file is that version.
  static std::string NotTheSignedVersion(const fs::path& oldGzip, const std::string& path) {
    Warn(oldGzip.string() + " does not expand to the size and CRC its checksum list signs; " + path +
         " gets no patch from it");
    return "its compressed copy is not the version its list signs";
  }

  // One frame against the whole earlier version, both versions in memory.
  Made MakeWhole(const PatchTask& task, const fs::path& oldGzip, const fs::path& patch, ProgressMeter& progress,
                 DeltaEntry& delta) const {
    const ListedFile& file = sources_.listed[task.file];
    const SourceFile& source = sources_.files[task.file];
    std::string previous;
    const GzipExpansion expansion = ExpandGzipFile(oldGzip, delta.fromSize, previous);
    if (expansion == GzipExpansion::kDamaged) {
      Warn(oldGzip.string() + " is not a complete gzip file; " + file.path + " gets no patch from it");
      progress.Add(file.size);
      return {{}, std::nullopt, "its compressed copy is damaged"};
    }
    if (expansion == GzipExpansion::kTooLarge || static_cast<std::int64_t>(previous.size()) != delta.fromSize ||
        Crc32Hex(Crc32(0, previous.data(), previous.size())) != delta.fromCrc) {
      progress.Add(file.size);
      return {{}, std::nullopt, NotTheSignedVersion(oldGzip, file.path)};
    }
    std::string next;
    std::error_code error;
    next.reserve(static_cast<std::size_t>(fs::file_size(source.location, error)));
    if (error || !ReadWholeFile(source.location, next)) return {source.location.string() + ": cannot be read", std::nullopt, {}};
    // The patch must give the very bytes that were compressed and listed.
    if (static_cast<std::int64_t>(next.size()) != file.size || Crc32(0, next.data(), next.size()) != file.crc) {
      return {source.location.string() + ": changed while the release was being built", std::nullopt, {}};
    }
    if (std::string failure = MakeDeltaPatch(previous, next, patch, progress, delta.patchSha256); !failure.empty()) {
      return {std::move(failure), std::nullopt, {}};
    }
    delta.toSha256 = Sha256Hex(next);
    std::string().swap(next);  // the check below holds the old version and the patch's output only
    // Signed as what the patch gives: applied as launchers apply it, it must give exactly that.
    if (std::string problem = PatchResultProblem(previous, patch, file.size, delta.toSha256); !problem.empty()) {
      return {patch.string() + " " + problem, std::nullopt, {}};
    }
    return {};
  }

  // Frame by frame, the earlier version expanded beside the patch, never held in memory.
  Made MakeSegmented(const PatchTask& task, const fs::path& oldGzip, const fs::path& patch, ProgressMeter& progress,
                     DeltaEntry& delta) const {
    const ListedFile& file = sources_.listed[task.file];
    const SourceFile& source = sources_.files[task.file];
    const ScratchFile previous(patch.string() + ".previous");
    GzipContent content;
    const GzipExpansion expansion = ExpandGzipToFile(oldGzip, delta.fromSize, previous.path(), content);
    if (expansion == GzipExpansion::kNotWritten) return {previous.path().string() + " cannot be written", std::nullopt, {}};
    if (expansion == GzipExpansion::kDamaged) {
      Warn(oldGzip.string() + " is not a complete gzip file; " + file.path + " gets no patch from it");
      progress.Add(file.size);
      return {{}, std::nullopt, "its compressed copy is damaged"};
    }
    if (expansion == GzipExpansion::kTooLarge || content.size != delta.fromSize || Crc32Hex(content.crc) != delta.fromCrc) {
      progress.Add(file.size);
      return {{}, std::nullopt, NotTheSignedVersion(oldGzip, file.path)};
    }
    std::error_code error;
    if (static_cast<std::int64_t>(fs::file_size(source.location, error)) != file.size || error) {
      return {source.location.string() + ": changed while the release was being built", std::nullopt, {}};
    }
    SegmentedPatch made;
    if (std::string failure =
            MakeSegmentedPatch(previous.path(), delta.fromSize, source.location, file.size, patch, progress, made);
        !failure.empty()) {
      return {std::move(failure), std::nullopt, {}};
    }
    // The patch must give the very bytes that were compressed and listed.
    if (made.nextCrc != file.crc) {
      return {source.location.string() + ": changed while the release was being built", std::nullopt, {}};
    }
    delta.patchSha256 = made.sha256;
    delta.toSha256 = made.nextSha256;
    return {};
  }

  const DeltaSources& sources_;
  std::vector<OldRelease> olds_;  // newest first
  WorkerPool& pool_;
  DeltaResult& result_;
  std::vector<std::vector<DeltaEntry>> perFile_;
};

}  // namespace

std::string BuildDeltas(const DeltaSources& sources, WorkerPool& pool, DeltaResult& result) {
  return Builder(sources, pool, result).Run();
}

}  // namespace vexmor::publish
