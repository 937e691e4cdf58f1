#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/delta_choice.h"
#include "patcher/engine_config.h"
#include "patcher/launcher_version.h"
#include "patcher/line_state.h"
#include "patcher/patch_stage.h"
#include "patcher/run_log.h"
#include "patcher/source_choice.h"
#include "patcher/version_records.h"
#include "support/http/http_client.h"
#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"
#include "support/patchinfo/removed_list.h"
#include "support/release/release_info.h"

namespace vexmor {

// What the release check made of a release document.
enum class ReleaseCheck {
  Accepted,
  Refused,          // failed server data of the address; the reason is in the attempt's log line
  OnlyItsLauncher,  // older than the records allow: its game files are refused, a newer launcher is not
};

struct DownloadContext;

// Files that failed are named in the log one by one up to this many in a check or a download, then
// only counted: a folder that cannot be written fails every file, and the log keeps only its last
// megabytes.
inline constexpr std::int32_t kFailuresNamedInTheLog = 100;

// What the file check found.
struct CheckCounts {
  std::int32_t notOpened = 0;    // files that could not be opened for checking
  std::int32_t toDownload = 0;   // files marked for download
  std::int64_t bytesToDownload = 0;  // sum of what they are fetched by: compressed sizes, or patch sizes
  std::int32_t keptReadOnly = 0;     // read-only files that differ from the list, left as they are
};

// What the download phase left.
struct DownloadCounts {
  std::int32_t failures = 0;
  std::int32_t localFailures = 0;  // among the failures, those caused by the local file system
};

// The update engine. The UI thread and the engine's threads share only this object: counters and
// flags are atomics, texts and the release information are copied under one small lock, so no
// reader ever sees a string while it is being written and nobody waits for a transfer.
// The lists a release names, as fetched (Patcher::FetchLists).
struct ReleaseLists {
  std::string checksumPath;
  std::string deltaPath;                   // empty when the release names none
  std::vector<FetchedDocument> documents;  // the checksum list, its signature in the earlier layout, then the delta list's
  std::size_t deltaAt = 0;                 // the delta list's place in documents
  LineState line;                          // what their transfers showed of the line
};

class Patcher {
 public:
  // Deletes a leftover "old_launcher.bak" next to the executable.
  explicit Patcher(EngineConfig config);
  ~Patcher();
  Patcher(const Patcher&) = delete;
  Patcher& operator=(const Patcher&) = delete;

  const EngineConfig& Config() const { return config_; }

  // --- Shared status: written by the worker, read by the UI once per frame. ---
  std::atomic<std::int64_t> fileBytesDone{0};
  std::atomic<std::int64_t> fileBytesTotal{0};
  std::atomic<std::int32_t> fileIndex{0};
  std::atomic<std::int32_t> fileCount{0};
  std::atomic<std::int64_t> bytesDone{0};
  std::atomic<std::int64_t> bytesTotal{0};
  std::atomic<PatchStage> stage{PatchStage::Idle};
  std::atomic<bool> progressActive{false};
  std::atomic<QuestionKind> questionKind{QuestionKind::None};

  // --- Command fields. ---
  // Set by the worker (release) after the question text and kind; cleared by the UI (release)
  // after it wrote the answer. Readers use acquire.
  std::atomic<bool> questionPending{false};
  std::atomic<bool> questionAnswer{false};  // written by the UI before it clears questionPending
  std::atomic<bool> repairRequested{false};
  std::atomic<bool> cancelRequested{false};  // set by the UI, cleared by the worker; relaxed

  std::wstring StatusText() const;
  void SetStatusText(std::wstring text);
  std::wstring LauncherUpdateTitle() const;
  void SetLauncherUpdateTitle(std::wstring text);
  std::wstring CurrentFileName() const;
  void SetCurrentFileName(std::wstring text);
  std::wstring NewsText() const;
  void SetNewsText(std::wstring text);
  std::wstring QuestionText() const;
  ReleaseInfo Release() const;
  void SetRelease(ReleaseInfo release);

  // Sets the stage and its status text together.
  void SetStage(PatchStage newStage, std::wstring text);

  // Start of every run: counters, stage, texts, question and release back to their first values.
  // The news text, the repair request and the cancel request stay.
  void ResetStatus();

  // Worker side of a question: publishes it and waits, without a time-out, for the UI's answer.
  bool AskUser(std::wstring text, QuestionKind kind);

  // UI side of a question: the answer, then the release of the waiting worker.
  void AnswerQuestion(bool answer);

  // --- The update run, on the worker thread. ---

  // Resets the status, then makes one attempt per update address under the address rule.
  void Run();
  // One attempt against one update base address; its result is what it leaves in the status.
  // Ends the process when it has started a newly installed launcher.
  void UpdateByDomain(const std::string& baseUrl, bool isLastAddress);

  // Verifies (with the signature the server has for it) and reads the release document fetched
  // from below the documents base into `release`. A release older than `records` allow
  // (VersionRecords::LowestAcceptable) fails like a bad signature, unless it publishes a newer
  // launcher, which alone may be taken from it.
  ReleaseCheck CheckRelease(const FetchedDocument& document, const std::string& documentsBase, ReleaseInfo& release,
                            const VersionRecords& records);
  // Replaces the running launcher with the published one and starts it; returns only on failure,
  // with the old executable back in place.
  bool UpdateLauncher(const std::string& documentsBase, const std::string& expectedDigest);
  // Reads the verified checksum list; false when cancelled. A list with any malformed line yields
  // no records.
  bool ParsePatchInfo(std::string_view text, std::vector<PatchEntry>& entries);
  // Marks the entries whose local file is missing or differs, and gives each marked one the patch
  // of `deltas` that rebuilds it from its local copy, if any; false when cancelled.
  bool CheckFiles(std::vector<PatchEntry>& entries, CheckCounts& counts, std::int32_t lastAnnouncement,
                  std::int32_t announceVersion, const DeltaChoice& deltas = DeltaChoice::None());
  // The delta list fetched, when it is the one the release vouches for and lists only files of
  // `entries`; empty when there is none or it cannot be used: the files then come whole.
  // Fetches the lists the release names side by side (the checksum list, the delta list and, in a
  // tree of the earlier layout, their signatures); with openForFiles, meanwhile opens the
  // connections the files will come by (ConnectionsForFiles; none when the server multiplexes).
  ReleaseLists FetchLists(const std::string& baseUrl, const std::string& documentsBase, const ReleaseInfo& release,
                          bool openForFiles, bool multiplexing);
  // The checksum list of `lists` once the release vouches for it (its digest, and in the earlier
  // layout its signature); else empty, with the text of the failure in `failure` and the reason in
  // the attempt's log line.
  std::string VouchedChecksumList(const ReleaseLists& lists, const ReleaseInfo& release, std::wstring_view& failure);
  std::vector<DeltaEntry> ReadDeltas(const ReleaseInfo& release, const ReleaseLists& lists,
                                     const std::vector<PatchEntry>& entries);
  // The release's list of the files earlier releases installed and it does not (none when it names
  // none); false, with the reason for the log, when the list it names cannot be had.
  bool FetchRemovedList(const std::string& documentsBase, const ReleaseInfo& release, std::vector<RemovedFile>& removed);
  // Removes each of those files that is still the version a release installed, and logs each one
  // kept or removed; called once the folder holds the whole release.
  void RemoveDropped(const std::vector<RemovedFile>& removed, const std::vector<PatchEntry>& entries);
  // Downloads, verifies and expands every marked entry; false when cancelled.
  // listsLine: what the lists' transfers showed of the line (DownloadPhase).
  bool DownloadFiles(const std::string& documentsBase, std::vector<PatchEntry>& entries, const CheckCounts& check,
                     DownloadCounts& counts, const LineState& listsLine = {});
  // The verified news document as wide text, or empty.
  std::wstring FetchNews(const std::string& documentsBase);
  // Fetches the signature of the document `name` fetched from below the documents base
  // (SignaturePath, or in a tree of the earlier layout EarlierSignaturePath) through `http` within
  // `timeout`; true only when it verifies the document. *why says why not, naming the file.
  bool VerifyServedSignature(const HttpClient& http, const std::string& documentsBase, const std::string& name,
                             const std::string& document, std::string& why,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

 private:
  // Fetches the published launcher into `download`, continuing what an earlier transfer left
  // there; true when the whole file has the expected digest.
  bool FetchLauncher(const std::string& url, const std::filesystem::path& download, std::int64_t size,
                     const std::string& expectedDigest);
  // Clears progressActive and sets the stage with its text: how an attempt reports its end.
  void Report(PatchStage outcome, std::wstring_view text);
  // The log's line of a run's start: this launcher, the installation, the kind of run.
  void LogRunStart();
  // The log's lines of what the file check found.
  void LogCheck(const std::vector<PatchEntry>& entries, const CheckCounts& counts);
  // The log's line of what the download phase did.
  void LogDownloaded(const DownloadContext& context, std::int32_t installed, std::int32_t patched,
                     std::int32_t total, const DownloadCounts& counts);

  EngineConfig config_;
  HttpClient http_;
  // The news' own: its transfers run beside the update's, whose connections stay the update's.
  HttpClient newsHttp_;
  RunLog log_;
  // Why the current attempt failed, beyond its outcome's text, for its line in the log; the
  // worker's own.
  std::string attemptWhy_;
  // What the downloads of this run learnt of the addresses (slow, bad), for its later attempts;
  // the worker's own.
  SourceVerdicts sourceVerdicts_;

  mutable std::mutex textMutex_;
  std::wstring statusText_;
  std::wstring launcherUpdateTitle_;
  std::wstring currentFileName_;
  std::wstring newsText_;
  std::wstring questionText_;
  ReleaseInfo release_;
};

}  // namespace vexmor
