/*
 * Wraps a real platform::Env and makes its calls fail on demand. Creating, replacing, renaming,
 * removing and folder creation go through Attempt: it first runs the queued BeforeNext actions,
 * then hands the call to the platform retry loop, where each try is counted, planned brief
 * refusals come back as Transient, and FailNext plans make a try fail without reaching the system.
 * Files opened for reading or created for writing are wrapped in a FaultFile, which asks the same
 * FaultEnv about write failures and cuts after mapping, by path. One mutex guards the plans,
 * refusals, actions, counts, trace and volumes. Flushes and replaces are traced in order.
 */
#include "tests/testlib/fault_env.h"

#include <algorithm>
#include <utility>

namespace vexmor::test {
namespace {

// A file handed out by a FaultEnv: its writes can be made to fail, like those of a full disk.
class FaultFile final : public platform::File {
 public:
  // subject_ is the path that plans and traces match; for a temporary it is the target, not the
  // temporary's own path.
  FaultFile(std::unique_ptr<platform::File> file, FaultEnv& env, std::filesystem::path subject)
      : file_(std::move(file)), env_(env), subject_(std::move(subject)) {}

  std::optional<std::size_t> ReadAt(std::int64_t offset, void* buffer, std::size_t size) override {
    return file_->ReadAt(offset, buffer, size);
  }
  bool Write(const void* data, std::size_t size) override {
    // Fails is asked first, so every write counts toward a plan's countdown, and a planned failure
    // never passes the data on.
    return !env_.Fails(FaultOp::Write, subject_) && file_->Write(data, size);
  }
  std::optional<std::int64_t> Size() override { return file_->Size(); }
  std::unique_ptr<platform::FileMap> MapForReading(std::int64_t size) override {
    auto map = file_->MapForReading(size);
    // Only a map that was made spends the one-shot cut.
    if (map && env_.CutsShort(subject_)) {
      // Windows refuses to shorten a mapped file: there the cut is refused, and said so.
      std::error_code refused;
      // The error_code overload turns a refusal into a recorded flag rather than an exception.
      std::filesystem::resize_file(subject_, 0, refused);
      if (refused) env_.RecordRefusedCut();
    }
    return map;
  }
  // Taking the space is where a full disk shows for a file written through a map.
  std::unique_ptr<platform::FileMap> AllocateAndMap(std::int64_t size) override {
    return env_.Fails(FaultOp::Write, subject_) ? nullptr : file_->AllocateAndMap(size);
  }
  void StartWriteback() override { file_->StartWriteback(); }
  bool Flush() override {
    // Traced before the flush runs, so the trace shows it whatever the result.
    env_.Record("flush-file", subject_);
    return file_->Flush();
  }
  bool Close() override { return file_->Close(); }

  // The system's file, for the system's Env, which may need its own kind back.
  std::unique_ptr<platform::File> Unwrap() { return std::move(file_); }

 private:
  std::unique_ptr<platform::File> file_;
  FaultEnv& env_;
  std::filesystem::path subject_;
};

}  // namespace

FaultEnv::FaultEnv(platform::Env& system) : system_(system) {}

void FaultEnv::FailNext(FaultOp op, int nth, const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  plans_.push_back({op, path, nth});
}

// Only a pointer to the timer is kept, so the timer must outlive the refusal.
void FaultEnv::RefuseBriefly(FaultOp op, int count, const std::filesystem::path& path, platform::RetryTimer& timer) {
  std::lock_guard lock(mutex_);
  refusals_.push_back({op, path, count, &timer});
}

int FaultEnv::Attempts(FaultOp op, const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  const auto found = attempts_.find({op, path});
  // A call never attempted counts 0; refused tries and tries failed by plan are counted too.
  return found == attempts_.end() ? 0 : found->second;
}

void FaultEnv::BeforeNext(FaultOp op, std::function<void()> action, const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  actions_.push_back({op, path, std::move(action)});
}

void FaultEnv::CancelRetriesWhen(const std::atomic<bool>* cancel) {
  // cancel_ is atomic so Attempt reads it without the mutex; the system gets the flag too, for its
  // own retries.
  cancel_ = cancel;
  system_.CancelRetriesWhen(cancel);
}

bool FaultEnv::Attempt(FaultOp op, const std::filesystem::path& path, const std::function<bool()>& forward) {
  // Due actions are collected under the lock and run after it is released, since an action that
  // calls back into this Env would deadlock on the non-recursive std::mutex.
  std::vector<std::function<void()>> due;
  platform::RetryTimer* timer = &platform::RetryTimer::System();
  {
    std::lock_guard lock(mutex_);
    for (auto action = actions_.begin(); action != actions_.end();) {
      // An action with an empty path matches any; each matching action runs once and is removed.
      const bool matches = action->op == op && (action->path.empty() || action->path == path);
      if (matches) due.push_back(std::move(action->run));
      action = matches ? actions_.erase(action) : action + 1;
    }
    for (const Refusal& refusal : refusals_) {
      // The last matching refusal with count left chooses the timer for the whole retry loop.
      if (refusal.op == op && refusal.path == path && refusal.count > 0) timer = refusal.timer;
    }
  }
  for (const auto& run : due) run();
  return platform::RetryTransientFailures(
      [&] {
        {
          std::lock_guard lock(mutex_);
          // Counted per try, so a call refused twice and then made counts 3.
          ++attempts_[{op, path}];
          for (Refusal& refusal : refusals_) {
            if (refusal.op == op && refusal.path == path && refusal.count > 0) {
              --refusal.count;
              // A refused try reports Transient, not Failed, and spends one count of the first
              // matching refusal.
              return platform::AttemptResult::Transient;
            }
          }
        }
        // A planned failure is checked before forward, so it never reaches the system.
        return !Fails(op, path) && forward() ? platform::AttemptResult::Done : platform::AttemptResult::Failed;
      },
      cancel_.load(), *timer);
}

void FaultEnv::ReportFreeSpace(std::optional<std::int64_t> bytes) {
  std::lock_guard lock(mutex_);
  // The flag is kept apart from the value because nullopt is itself a report: a file system that
  // cannot tell.
  freeSpaceChosen_ = true;
  freeSpace_ = bytes;
}

bool FaultEnv::Fails(FaultOp op, const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  bool fails = false;
  for (Plan& plan : plans_) {
    // Every matching plan counts down on each call: FailNext(Remove, 2) lets the first Remove
    // through at countdown 1 and fails the second at 0.
    if (plan.op == op && (plan.path.empty() || plan.path == path) && --plan.countdown == 0) fails = true;
  }
  // Fired plans are dropped, so each fails one call.
  std::erase_if(plans_, [](const Plan& plan) { return plan.countdown <= 0; });
  return fails;
}

// Opened for checking, and own files, go straight to the system: no plan, action or trace applies.
platform::CheckedFile FaultEnv::OpenForChecking(const std::filesystem::path& path) {
  return system_.OpenForChecking(path);
}

platform::CheckedFile FaultEnv::OpenOwnFile(const std::filesystem::path& path) { return system_.OpenOwnFile(path); }

std::unique_ptr<platform::File> FaultEnv::OpenOwnFileForAppending(const std::filesystem::path& path) {
  return system_.OpenOwnFileForAppending(path);
}

std::unique_ptr<platform::File> FaultEnv::OpenForReading(const std::filesystem::path& path) {
  auto file = system_.OpenForReading(path);
  if (!file) return nullptr;
  // Wrapped so that CutShortOnceMapped applies to it.
  return std::make_unique<FaultFile>(std::move(file), *this, path);
}

void FaultEnv::CutShortOnceMapped(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  cutShort_.push_back(path);
}

void FaultEnv::RecordRefusedCut() { cutRefused_ = true; }

bool FaultEnv::CutsShort(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  // std::erase removes every copy, so a path registered twice is still cut only once.
  return std::erase(cutShort_, path) > 0;
}

std::unique_ptr<platform::File> FaultEnv::CreateForWriting(const std::filesystem::path& path) {
  std::unique_ptr<platform::File> file;
  Attempt(FaultOp::CreateForWriting, path, [&] { return (file = system_.CreateForWriting(path)) != nullptr; });
  if (!file) return nullptr;
  return std::make_unique<FaultFile>(std::move(file), *this, path);
}

platform::TemporaryFile FaultEnv::CreateTemporaryBeside(const std::filesystem::path& target) {
  platform::TemporaryFile temporary;
  Attempt(FaultOp::CreateTemporary, target,
          [&] { return (temporary = system_.CreateTemporaryBeside(target)).file != nullptr; });
  if (temporary.file) temporary.file = std::make_unique<FaultFile>(std::move(temporary.file), *this, target);
  return temporary;
}

bool FaultEnv::Replace(std::unique_ptr<platform::File> temporary, const std::filesystem::path& temporaryPath,
                       const std::filesystem::path& target) {
  // Unwrapped because the system's Replace may need its own kind of file back.
  if (auto* wrapped = dynamic_cast<FaultFile*>(temporary.get())) temporary = wrapped->Unwrap();
  // A refused replace leaves the temporary as it was, for the next attempt; it is handed over once.
  const bool replaced = Attempt(FaultOp::Replace, target,
                                [&] { return system_.Replace(std::move(temporary), temporaryPath, target); });
  // Only successful replaces are traced.
  if (replaced) Record("replace", target);
  return replaced;
}

bool FaultEnv::RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Keyed on the new name, as FailNext documents.
  return Attempt(FaultOp::RenameNoReplace, to, [&] { return system_.RenameNoReplace(from, to); });
}

std::unique_ptr<platform::File> FaultEnv::OpenHeld(const std::filesystem::path& path) { return system_.OpenHeld(path); }

bool FaultEnv::RenameHeld(platform::File& held, const std::filesystem::path& from, const std::filesystem::path& to) {
  // Counted and planned as RenameNoReplace.
  return Attempt(FaultOp::RenameNoReplace, to, [&] { return system_.RenameHeld(held, from, to); });
}

bool FaultEnv::Remove(const std::filesystem::path& path) {
  return Attempt(FaultOp::Remove, path, [&] { return system_.Remove(path); });
}

bool FaultEnv::CreateFolder(const std::filesystem::path& folder) {
  return Attempt(FaultOp::CreateFolder, folder, [&] { return system_.CreateFolder(folder); });
}

bool FaultEnv::FlushFolder(const std::filesystem::path& folder) {
  // Traced before the call, whatever its result.
  Record("flush-folder", folder);
  return system_.FlushFolder(folder);
}

bool FaultEnv::FlushFileSystem(const std::filesystem::path& folder) {
  Record("flush-file-system", folder);
  return system_.FlushFileSystem(folder);
}

void FaultEnv::MountVolume(const std::filesystem::path& folder, std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  for (auto& [mountPoint, free] : volumes_) {
    // Mounting the same folder again updates its free bytes rather than adding a second entry.
    if (mountPoint == folder) {
      free = bytes;
      return;
    }
  }
  volumes_.emplace_back(folder, bytes);
}

std::optional<std::size_t> FaultEnv::MountedVolumeOf(const std::filesystem::path& folder) {
  // The deepest mount point at or above the folder, as the system would find it.
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < volumes_.size(); ++i) {
    const std::filesystem::path& mountPoint = volumes_[i].first;
    // std::mismatch compares path components, so /a/b holds /a/b/c but not /a/bc.
    const bool holds =
        std::mismatch(mountPoint.begin(), mountPoint.end(), folder.begin(), folder.end()).first == mountPoint.end();
    // The mount point with more components wins; at equal depth the first stays.
    if (holds && (!found || std::distance(mountPoint.begin(), mountPoint.end()) >
                                std::distance(volumes_[*found].first.begin(), volumes_[*found].first.end()))) {
      found = i;
    }
  }
  return found;
}

std::optional<std::int64_t> FaultEnv::FreeSpace(const std::filesystem::path& folder) {
  {
    std::lock_guard lock(mutex_);
    // A mounted volume comes before ReportFreeSpace, which comes before the system.
    if (const auto volume = MountedVolumeOf(folder)) return volumes_[*volume].second;
    if (freeSpaceChosen_) return freeSpace_;
  }
  return system_.FreeSpace(folder);
}

std::optional<std::uint64_t> FaultEnv::VolumeOf(const std::filesystem::path& folder) {
  // The system is asked before the lock is taken; a mounted volume gets its own number only when
  // the system knows a volume there.
  const auto system = system_.VolumeOf(folder);
  std::lock_guard lock(mutex_);
  const auto volume = MountedVolumeOf(folder);
  // Numbers no device of the system has: the top bit set.
  if (system && volume) return (std::uint64_t{1} << 63) | *volume;
  return system;
}

std::vector<std::string> FaultEnv::Trace() {
  std::lock_guard lock(mutex_);
  // A copy, so the caller can read it while other threads keep recording.
  return trace_;
}

void FaultEnv::Record(std::string_view what, const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  trace_.push_back(std::string(what) + " " + path.string());
}

platform::LockAttempt FaultEnv::TryLock(const std::filesystem::path& path) { return system_.TryLock(path); }

std::vector<platform::ProcessEntry> FaultEnv::ListProcesses() { return system_.ListProcesses(); }

std::unique_ptr<platform::Process> FaultEnv::OpenProcess(const platform::ProcessEntry& entry,
                                                         platform::ProcessAccess access) {
  return system_.OpenProcess(entry, access);
}

bool FaultEnv::StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // No retries or actions here: only a planned failure, checked before the system starts anything.
  return !Fails(FaultOp::StartProgram, program) && system_.StartProgram(program, arguments);
}

}  // namespace vexmor::test
