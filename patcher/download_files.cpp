#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <system_error>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "patcher/continued_download.h"
#include "patcher/download_limits.h"
#include "patcher/download_sources.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "patcher/scratch_files.h"
#include "patcher/serial_worker.h"
#include "patcher/source_choice.h"
#include "platform/system/system_error.h"
#include "support/delta/delta_apply.h"
#include "support/digest/sha256_stream.h"
#include "support/gunzip/concurrent_gunzip.h"
#include "support/gunzip/gunzip_file.h"
#include "support/http/transfer_batch.h"
#include "support/paths/paths.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

// Files in flight at most, when the server takes them as HTTP/2 streams of one connection. Each
// round trip brings one round of files: over a 50 ms round trip 300 small files took the launcher
// 0.66 of the time of curl with 16 in parallel when it kept 16 in flight, 0.67 with 32 and 0.79
// with 64 (best of three, on a busy machine), as the launcher spends round trips on its documents
// first. libcurl takes up to 100 streams on a connection, and servers commonly allow 100 to 128.
// Without HTTP/2 the batch's few connections bound it.
constexpr std::size_t kFilesInFlight = 64;

// Each transfer in flight is to get at least this much of the line, as measured so far: far above
// the low-speed limit, and a stream of a slow line still gets a piece well within the stall
// watchdog's minute. A dial-up line thus fetches one or two files at a time, a fast one up to
// kFilesInFlight. Until bytes arrive the line is taken to be slow.
constexpr std::int64_t kShareBytesPerSecond = 16 << 10;
constexpr std::size_t kFilesInFlightOnASlowLine = 2;

// Compressed bytes of small files held in memory at once, in flight or waiting to be expanded.
constexpr std::int64_t kMemoryBodiesBytes = 16 << 20;

// The longest one step of the transfers waits for the network: a cancel, or room for the next
// file, is acted on within it.
constexpr std::chrono::milliseconds kStepWait{50};

// One file on its way: its transfers, then its verification and expansion, or the patch applied.
struct Download {
  explicit Download(PatchEntry& entry) : entry(entry), delta(entry.delta) {}

  PatchEntry& entry;
  const DeltaEntry* delta;  // the patch fetched instead of the ".gz"; null for the ".gz"
  std::filesystem::path target;
  std::filesystem::path temporary;      // the ".gz" (or the patch's ".zst") beside the target
  std::optional<MemoryBody> memory;     // a small file's body
  std::int64_t memoryCounted = 0;       // its size, as counted against the memory for bodies
  std::unique_ptr<platform::File> file;  // a large file's ".gz", open from creation to the end
  std::optional<Sha256Stream> digest;    // of a large file, taken from the bytes as they are written
  std::optional<ConcurrentGunzip> expansion;
  // A large file's transfer runs on a thread of its own: its expansion may hold it up, which must
  // never hold up the other transfers, whose stall watchdogs would take it for silence.
  std::future<TransferResult> largeTransfer;
  // Bytes of a large file's body taken, by its transfer thread; read by the loop while it runs.
  std::atomic<std::int64_t> written{0};
  std::atomic<std::int64_t> received{0};   // of a large file, over the network, by all its transfers
  std::atomic<bool> stop{false};           // ends a large file's transfer (cancelled, or moved)
  std::atomic<std::int64_t> fileBytes{0};  // how far the file has come, for the progress display

  std::size_t source = 0;  // the documents base (DownloadSources) of the transfer
  std::size_t tried = 1;   // documents bases that this body was asked from in turn
  std::optional<std::size_t> moveTo;  // the documents base its rest comes from, its own found slow
  std::int64_t counted = 0;  // bytes of the transfer counted for its documents base so far
  std::int64_t from = 0;   // the first byte that transfer asks for
  bool fresh = false;      // a large file's next transfer starts from its first byte in a new ".gz"
  bool continued = false;  // the body came by more than one transfer
  bool startedOver = false;
  std::string digestHex;   // taken already, when the transfers' end had to know it
  TransferResult result = TransferResult::TransferFailed;
  std::string why;          // of a result other than TransferOk, for the log
};

// Leaves a download whose digest did not match beside its target, for inspection. A copy that
// cannot be written changes nothing: the file has failed its verification all the same.
void KeepForInspection(platform::Env& env, const std::filesystem::path& temporary, const std::string& bytes) {
  if (const auto file = env.CreateForWriting(temporary)) {
    file->Write(bytes.data(), bytes.size());
    file->Close();
  }
}

// Starts a large file's expansion, anew when one ran: it replaces the target only once the digest
// of the whole download matched. Without a thread for it, the file is expanded afterwards.
void StartExpansion(platform::Env& env, Download& download) {
  download.expansion.reset();
  if (!download.expansion.emplace(env, download.target, download.entry.size).Started()) download.expansion.reset();
}

// What a download fetches, as the signed lists give it: the patch, or the file's ".gz".
std::int64_t FetchSize(const PatchEntry& entry) {
  return entry.delta ? entry.delta->patchSize : entry.compressedSize;
}
std::int64_t FetchSize(const Download& download) {
  return download.delta ? download.delta->patchSize : download.entry.compressedSize;
}
const std::string& FetchDigest(const Download& download) {
  return download.delta ? download.delta->patchSha256 : download.entry.sha256;
}
std::string FetchPath(const Download& download) {
  return download.delta ? DeltaPatchPath(*download.delta) : "files/" + download.entry.path + ".gz";
}

// The body bytes a download holds after a transfer ended.
std::int64_t Held(const Download& download) {
  return download.memory ? static_cast<std::int64_t>(download.memory->Bytes().size()) : download.written.load();
}

// Body bytes a download's transfers took from the network: what the rate of an address is made of.
std::int64_t Arrived(const Download& download) {
  return download.memory ? static_cast<std::int64_t>(download.memory->Bytes().size()) : download.received.load();
}

// Why a file whose download matched its digest could not be expanded in place: the data is as
// published, so most likely the file system refused. Read at once, on the thread that expanded.
std::string ExpansionFailure() {
  return "cannot be expanded in place (last system error: " + platform::LastErrorText() + ")";
}

// The body of a probe of another address: counted and thrown away.
class DiscardBody final : public BodySink {
 public:
  bool Take(const char*, std::size_t size) override {
    bytes += static_cast<std::int64_t>(size);
    return true;
  }
  bool Finish() override { return true; }

  std::int64_t bytes = 0;
};

}  // namespace

bool Patcher::DownloadFiles(const std::string& documentsBase, std::vector<PatchEntry>& entries,
                            const CheckCounts& check, DownloadCounts& counts) {
  fileCount = check.toDownload;
  bytesDone = 0;
  bytesTotal = check.bytesToDownload;
  fileIndex = 0;
  progressActive = true;
  stage = PatchStage::DownloadingFiles;  // the status text stays as the check left it
  counts = {};
  if (cancelRequested) return false;

  std::vector<PatchEntry*> queue;
  for (auto& entry : entries) {
    entry.failed = false;  // only failures of this phase stay marked
    if (entry.needsUpdate) queue.push_back(&entry);
  }
  if (queue.empty()) return !cancelRequested;

  platform::Env& env = *config_.env;
  const std::vector<std::string> sources = DownloadSources(documentsBase, config_.updateUrls);
  // Files start at the address the choice prefers, the attempt's own until another proves far faster.
  SourceChoice choice(sources.size());
  std::vector<std::int64_t> sourceBytes(sources.size(), 0);  // body bytes each address brought
  // The results below are written only by the finisher, one file after another, and read here
  // once it has drained.
  std::int32_t installed = 0;
  std::int32_t patched = 0;
  // Failures of files and of their transfers, named in the log up to a bound. A cancelled run's
  // files all fail alike; its end says why.
  std::atomic<std::int32_t> named{0};
  auto logFailure = [&](const std::string& text) {
    if (!cancelRequested && named++ < kFailuresNamedInTheLog) log_.Add(text);
  };
  auto fail = [&](const Download& download, std::wstring_view text, bool local, const std::string& why) {
    PatchEntry& entry = download.entry;
    entry.failed = true;
    entry.errorText = text;
    ++counts.failures;
    if (local) ++counts.localFailures;
    logFailure("file " + entry.path + (local ? "" : " from " + sources[download.source]) + ": " + why);
  };
  auto failTransfer = [&](const Download& download) {
    fail(download, messages::kDownloadUnsuccessful, download.result == TransferResult::TransferFileError, download.why);
  };
  auto failDigest = [&](const Download& download, const std::string& received) {
    fail(download, messages::kVerificationFailed, false,
         "its download has SHA-256 " + received + ", the list names " + download.entry.sha256);
  };
  auto finishSmall = [&](Download& download) {
    PatchEntry& entry = download.entry;
    const std::string& bytes = download.memory->Bytes();
    if (download.result != TransferResult::TransferOk) return failTransfer(download);
    const std::string hex = download.digestHex.empty() ? Sha256Hex(bytes) : download.digestHex;
    if (hex.size() != 64) {
      fail(download, messages::kFailedToOpenForVerification, true, "its download cannot be read back");
    } else if (hex != entry.sha256) {
      KeepForInspection(env, download.temporary, bytes);
      failDigest(download, hex);
    } else if (!GunzipBytes(env, bytes, download.target, entry.size)) {
      fail(download, messages::kFailedToDecompress, true, ExpansionFailure());
    } else {
      ++installed;
      env.Remove(download.temporary);  // one an earlier attempt left; nothing reads it
    }
  };
  auto finishLarge = [&](Download& download) {
    PatchEntry& entry = download.entry;
    const bool expanded = download.expansion && download.expansion->Finish();
    if (download.result != TransferResult::TransferOk) return failTransfer(download);
    const std::string digest = download.digestHex.empty() ? download.digest->FinishHex() : download.digestHex;
    if (digest.size() != 64) {
      fail(download, messages::kFailedToOpenForVerification, true, "its download cannot be read back");
    } else if (digest != entry.sha256) {
      failDigest(download, digest);  // the ".gz" stays for inspection
    } else if (download.expansion ? !(expanded && download.expansion->Commit())
                                  : !GunzipFile(env, *download.file, download.target, entry.size)) {
      fail(download, messages::kFailedToDecompress, true, ExpansionFailure());
    } else {
      ++installed;
      // The ".gz" is scratch: what was installed came from the stream or was read back from it
      // and checked against the gzip trailer's CRC and the listed size, so an error that the
      // file system held back until closing it changes nothing installed; it is not reported.
      download.file->Close();
      env.Remove(download.temporary);  // one left behind is continued or replaced by the next download
    }
  };

  // A patch that cannot be had, or does not give the file, is silently replaced by the file's
  // ".gz": the finisher hands the entry back through `fallbacks` for another download. True when
  // the file is done with: installed, or failed because the run was cancelled.
  std::mutex fallbackMutex;
  std::vector<PatchEntry*> fallbacks;
  auto finishDelta = [&](Download& download) {
    PatchEntry& entry = download.entry;
    bool applied = false;
    std::string why = download.why;
    if (download.result == TransferResult::TransferOk) {
      std::unique_ptr<platform::FileMap> patchMap;
      std::string_view patch;
      if (download.memory) {
        patch = download.memory->Bytes();
      } else if ((patchMap = download.file->MapForReading(FetchSize(download)))) {
        patch = {patchMap->Data(), patchMap->Size()};
      }
      const std::string digest = !download.digestHex.empty() ? download.digestHex
                                 : download.memory           ? Sha256Hex(patch)
                                                             : download.digest->FinishHex();
      if (patch.empty()) {
        why = "it cannot be read back";
      } else if (digest != download.delta->patchSha256) {
        why = "it has SHA-256 " + digest + ", the delta list names " + download.delta->patchSha256;
      } else if (!ApplyDelta(env, patch, download.target, *download.delta, {entry.size, entry.crc})) {
        why = "it does not give the listed file from the local one";
      } else {
        applied = true;
      }
    }
    if (cancelRequested && !applied) {
      fail(download, messages::kDownloadUnsuccessful, false, "cancelled");  // a part of the patch stays
      return true;
    }
    if (download.file) {
      download.file.reset();  // closed first: Windows removes no open file
      env.Remove(download.temporary);  // one left behind is replaced by the next download of it
    }
    if (applied) {
      ++installed;
      ++patched;
      return true;
    }
    log_.Add("patch of " + entry.path + " from " + sources[download.source] + " given up (" + why +
             "): the whole file instead");
    entry.delta = nullptr;
    const std::lock_guard lock(fallbackMutex);
    fallbacks.push_back(&entry);
    return false;
  };

  const auto total = static_cast<std::int32_t>(queue.size());
  std::int32_t finished = 0;
  std::atomic<std::int64_t> memoryHeld{0};
  // Large downloads whose files are on disk, from their start until the finisher is done with them.
  std::atomic<std::size_t> largeHeld{0};
  // The listed paths in the works: a path listed twice is fetched once after the other, as the
  // two would write the one temporary name of their target.
  std::mutex busyMutex;
  std::set<std::string_view> busy;
  auto finish = [&](Download& download) {
    bool done = true;
    if (download.delta) {
      done = finishDelta(download);
    } else if (download.memory) {
      finishSmall(download);
    } else {
      finishLarge(download);
    }
    if (download.memory) {
      memoryHeld -= download.memoryCounted;
      download.memory->Release();
    } else {
      download.expansion.reset();
      download.file.reset();
      --largeHeld;
    }
    {
      const std::lock_guard lock(busyMutex);
      busy.erase(download.entry.path);
    }
    if (!done) return;
    // "File i of n" counts the files done and names the next, so it never goes back.
    fileIndex = std::min(++finished + 1, total);
  };

  // Declared in this order so that the finisher has drained before the batch goes, and the batch
  // has let go of every body before the downloads go.
  std::map<std::uint64_t, std::shared_ptr<Download>> running;  // by position: the first is the oldest
  const auto batchOwner = http_.StartBatch(&cancelRequested, &bytesDone);
  TransferBatch& batch = *batchOwner;
  SerialWorker finisher;
  auto hand = [&](std::shared_ptr<Download> download) { finisher.Post([&finish, download] { finish(*download); }); };

  // Makes a large file's ".gz" and starts its expansion, from scratch or continuing what an
  // earlier run left; on the file's transfer thread, as carrying over may read gigabytes.
  auto createLarge = [this, &env](Download& download, const BodyObserver& observe) {
    download.digest.emplace();
    download.written = 0;
    const auto cannotCreate = [&download] {
      download.why = "cannot create its download: " + platform::LastErrorText();
      return false;
    };
    if (download.fresh) {
      download.file = env.CreateForWriting(download.temporary);
      return download.file != nullptr || cannotCreate();
    }
    ContinuedDownload continued =
        CreateContinuedDownload(env, download.temporary, FetchSize(download), observe, &cancelRequested);
    if (continued.observedInVain) {
      download.digest.emplace();
      if (download.expansion) StartExpansion(env, download);
    }
    download.file = std::move(continued.file);
    download.written = continued.kept;
    return download.file != nullptr || cannotCreate();
  };

  // Starts the next transfer of a download: from download.source, from byte download.from on.
  // False when it cannot start; the download then goes to the finisher with its result.
  auto launch = [&](std::uint64_t id, const std::shared_ptr<Download>& download) {
    // The signed list says how large the file is: a server sending more is not sending it. A size
    // the list does not give (0: missing, or beyond the 32-bit field) lets nothing arrive, as no
    // gzip file is empty; the list reader refuses sizes below 0.
    FileRequest request{sources[download->source] + "/" + FetchPath(*download), download->from,
                        std::max<std::int64_t>(FetchSize(*download) - download->from, 0), &download->fileBytes};
    download->counted = Arrived(*download);
    if (download->memory) return batch.Add(id, request, *download->memory);
    try {
      Download* self = download.get();
      self->stop = false;
      self->largeTransfer = std::async(std::launch::async, [this, self, &createLarge, request]() mutable {
        const BodyObserver observe = [self](const char* data, std::size_t size) {
          self->digest->Update(data, size);
          if (self->expansion) self->expansion->Feed(data, size);
          self->written += static_cast<std::int64_t>(size);
        };
        if (!self->file) {
          // A cancel while an earlier run's bytes are carried over fails the file like any cancel.
          if (!createLarge(*self, observe)) {
            if (cancelRequested) self->why = "cancelled";
            return cancelRequested ? TransferResult::TransferFailed : TransferResult::TransferFileError;
          }
          if (self->written > 0) {
            // Bytes a killed launcher left count as arrived.
            self->continued = true;
            bytesDone += self->written - self->fileBytes.exchange(self->written);
            request.from = self->written;
            request.maxBytes = FetchSize(*self) - self->written;
            if (request.maxBytes == 0) return TransferResult::TransferOk;  // all there
          }
        }
        const BodyObserver arriving = [self, &observe](const char* data, std::size_t size) {
          observe(data, size);
          self->received += static_cast<std::int64_t>(size);
        };
        return http_.FetchToFile(request, *self->file, &self->stop, &bytesDone, arriving, &self->why);
      });
      return true;
    } catch (const std::system_error&) {
      return false;  // no thread: the file fails like a transfer that could not be set up
    }
  };

  // Sets up the transfer of one file; one that cannot start goes straight to the finisher. True
  // when the transfer runs.
  auto start = [&](std::uint64_t id, PatchEntry& entry) {
    {
      const std::lock_guard lock(busyMutex);
      busy.insert(entry.path);
    }
    auto download = std::make_shared<Download>(entry);
    download->source = choice.Preferred();
    download->target = LocalPathOf(config_.launcherFolder, entry.path);
    download->temporary = DownloadFileOf(download->target, download->delta != nullptr);
    // A folder that cannot be made shows as the file that cannot be created: no request without
    // a place to write.
    const bool folder = CreateParentDirectories(env, download->target);
    const std::int64_t size = FetchSize(*download);
    if (size < kExpandWhileDownloadingBytes) {
      download->memory.emplace(folder ? static_cast<std::size_t>(std::max<std::int64_t>(0, size)) : 0);
      if (folder) {
        download->memoryCounted = size;
        memoryHeld += size;
      }
    } else if (folder && !download->delta) {
      StartExpansion(env, *download);
    }
    if (!folder) {
      download->result = TransferResult::TransferFileError;
      download->why = "cannot make its folder: " + platform::LastErrorText();
    }
    if (!folder || !launch(id, download)) {
      if (folder) download->why = "no transfer could be set up";
      hand(std::move(download));
      return false;
    }
    running.emplace(id, std::move(download));
    return true;
  };

  // Makes the next transfer of a download from its first byte, at the same documents base.
  auto startOver = [&](Download& download) {
    download.from = 0;
    if (download.memory) {
      download.memory.emplace(static_cast<std::size_t>(std::max<std::int64_t>(0, FetchSize(download))));
      return;
    }
    download.file.reset();
    download.fresh = true;
    if (download.expansion) StartExpansion(env, download);
  };

  // After a transfer ended: whether the download needs another one (set up in it), rather than
  // going to the finisher. A transfer that failed goes on at the next documents base from the
  // bytes it got, one ended because its address was found slow at the faster one; a body that
  // came by several transfers and does not match its digest is fetched once more from its start;
  // a server ignoring the range asked for is asked for the whole file.
  std::function<bool(Download&)> another = [&](Download& download) {
    const std::optional<std::size_t> moveTo = std::exchange(download.moveTo, std::nullopt);
    if (cancelRequested) return false;
    switch (download.result) {
      case TransferResult::TransferFileError:
        return false;
      case TransferResult::TransferRangeIgnored:
        startOver(download);
        return true;
      case TransferResult::TransferOk: {
        if (!download.continued || download.startedOver) return false;
        download.digestHex =
            download.memory ? Sha256Hex(download.memory->Bytes()) : download.digest->FinishHex();
        if (download.digestHex == FetchDigest(download)) return false;
        download.digestHex.clear();
        download.startedOver = true;
        startOver(download);
        return true;
      }
      case TransferResult::TransferFailed:
        break;
    }
    const std::int64_t held = Held(download);
    if (held > 0 && held == FetchSize(download)) {
      // Everything arrived before the transfer broke off: the digest decides.
      download.result = TransferResult::TransferOk;
      download.continued = true;
      return another(download);
    }
    if (!moveTo && download.tried >= sources.size()) {
      // Every address failed to continue it: what it held may be what none of them can continue
      // (an earlier release's bytes, say). Once more from the start, then.
      if (!download.continued || download.startedOver) return false;
      download.startedOver = true;
      download.source = choice.Preferred();
      download.tried = 1;
      startOver(download);
      return true;
    }
    // A large file whose last bytes could not be written holds less than its transfer took: what
    // it holds cannot be continued.
    if (download.file && download.file->Size() != held) return false;
    if (moveTo) {
      download.source = *moveTo;
    } else {
      download.source = (download.source + 1) % sources.size();
      ++download.tried;
    }
    download.from = held;
    download.continued = download.continued || held > 0;
    return true;
  };

  // One probe of another address at a time, when the choice finds the preferred one slow: a
  // request for the rest of the file of that address with the most still to come, whose body is
  // only counted. Through a batch of its own that counts no byte of the download's.
  DiscardBody probeBody;
  std::unique_ptr<TransferBatch> probeBatch;
  auto startProbe = [&](const SourceChoice::Probe& due, SourceChoice::Clock::time_point now) {
    const Download* chosen = nullptr;
    std::int64_t rest = 0;
    for (const auto& [runningId, download] : running) {
      const std::int64_t left = FetchSize(*download) - Held(*download);
      if (download->source == due.from && left > rest) {
        rest = left;
        chosen = download.get();
      }
    }
    if (!chosen) return;
    if (!probeBatch) probeBatch = http_.StartBatch(&cancelRequested, nullptr);
    probeBody = DiscardBody();
    const FileRequest request{sources[due.to] + "/" + FetchPath(*chosen), Held(*chosen),
                              std::min(rest, SourceChoice::kProbeBytes), nullptr};
    choice.ProbeStarted(due, now);
    if (!probeBatch->Add(0, request, probeBody)) choice.ProbeEnded(0, now);
  };
  // Moves the transfers of an address that was left for a faster one: each goes on there from
  // the bytes it holds. A small file's transfer ends at once, in `ended`; a large one's soon.
  auto moveFromLeft = [&](std::vector<TransferBatch::Ended>& ended) {
    std::set<std::pair<std::size_t, std::size_t>> moves;
    for (auto& [runningId, download] : running) {
      const std::size_t successor = choice.Successor(download->source);
      if (successor == download->source) continue;
      if (moves.emplace(download->source, successor).second) {
        log_.Add("address " + sources[download->source] + " is far slower than " + sources[successor] +
                 ": its transfers go on there");
      }
      download->moveTo = successor;
      if (!download->memory) {
        download->stop = true;
      } else if (batch.Abandon(runningId)) {
        ended.push_back({runningId, TransferResult::TransferFailed, {}});
      }
    }
  };
  // Counts what each address brought since the last look, and probes or moves as the choice says.
  auto watchSources = [&](std::vector<TransferBatch::Ended>& ended) {
    const auto now = SourceChoice::Clock::now();
    std::vector<bool> inFlight(sources.size(), false);
    for (auto& [runningId, download] : running) {
      const std::int64_t arrived = Arrived(*download);
      if (arrived > download->counted) sourceBytes[download->source] += arrived - download->counted;
      download->counted = arrived;
      inFlight[download->source] = true;
    }
    choice.Sample(sourceBytes, inFlight, now);
    if (!choice.Probing()) {
      if (const auto due = choice.ProbeDue()) startProbe(*due, now);
      return;
    }
    const bool probeEnded = !probeBatch->Step(std::chrono::milliseconds(0)).empty();
    if (!probeEnded && !choice.ProbeSettled(probeBody.bytes, now)) return;
    if (!probeEnded) probeBatch->Abandon(0);
    if (choice.ProbeEnded(probeBody.bytes, now)) moveFromLeft(ended);
  };

  fileIndex = 1;
  const auto phaseStart = std::chrono::steady_clock::now();
  std::size_t next = 0;
  std::uint64_t shown = queue.size();  // none yet
  for (;;) {
    {
      // A patch given up for the ".gz": the total grows by it, so that progress never goes back.
      const std::lock_guard lock(fallbackMutex);
      for (PatchEntry* entry : fallbacks) {
        queue.push_back(entry);
        bytesTotal += entry->compressedSize;
      }
      fallbacks.clear();
    }
    // Until a transfer has come over HTTP/2, no more files than connections: a file queued for a
    // connection would count its wait against its stall watchdog.
    const std::size_t protocolLimit = batch.Multiplexing() ? kFilesInFlight : TransferBatch::kBatchConnections;
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart).count();
    const auto lineShares = static_cast<std::size_t>(static_cast<double>(bytesDone.load()) /
                                                     std::max(elapsed, 0.001) / kShareBytesPerSecond);
    const std::size_t capacity =
        std::min(protocolLimit, std::clamp(lineShares, kFilesInFlightOnASlowLine, kFilesInFlight));
    while (!cancelRequested && next < queue.size() && running.size() < capacity) {
      PatchEntry& entry = *queue[next];
      const bool large = FetchSize(entry) >= kExpandWhileDownloadingBytes;
      if (large && largeHeld >= kLargeFilesInFlight) break;
      if (!large && !running.empty() && memoryHeld + FetchSize(entry) > kMemoryBodiesBytes) break;
      {
        const std::lock_guard lock(busyMutex);
        if (busy.contains(entry.path)) break;
      }
      if (large) ++largeHeld;
      start(next++, entry);
    }
    if (running.empty()) {
      // Every file started is handed on, or cancelled; a patch the finisher gives up comes back as
      // a ".gz", and a file waiting for the finisher to let go of its path or its room starts next.
      finisher.Drain();
      const std::lock_guard lock(fallbackMutex);
      if (cancelRequested || (fallbacks.empty() && next >= queue.size())) break;
      continue;
    }

    // The upper bar follows the oldest transfer in flight until it ends, then the next oldest.
    const auto& [id, oldest] = *running.begin();
    if (id != shown) {
      shown = id;
      SetCurrentFileName(AnsiToWide(oldest->entry.path));
      fileBytesTotal = FetchSize(*oldest);
    }
    fileBytesDone = oldest->fileBytes.load();

    // A cancel reaches the large files' transfers, which have a flag of their own.
    if (cancelRequested) {
      for (auto& [runningId, download] : running) download->stop = true;
    }
    // The batch waits for the network; with only large files in flight, their transfers are waited for.
    std::vector<TransferBatch::Ended> ended;
    if (batch.Running() > 0) {
      ended = batch.Step(kStepWait);
    } else {
      running.begin()->second->largeTransfer.wait_for(kStepWait);
    }
    for (auto& [largeId, download] : running) {
      if (download->largeTransfer.valid() &&
          download->largeTransfer.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        const TransferResult result = download->largeTransfer.get();
        ended.push_back({largeId, result, download->why});
      }
    }
    watchSources(ended);
    for (const auto& transfer : ended) {
      const auto found = running.find(transfer.id);
      const std::shared_ptr<Download> download = found->second;
      download->result = transfer.result;
      // A moved transfer ended on purpose; the move has its line in the log.
      const bool moved = download->moveTo.has_value();
      download->why = transfer.why;
      const std::size_t source = download->source;
      if (another(*download)) {
        if (!moved && transfer.result == TransferResult::TransferFailed &&
            download->result == TransferResult::TransferFailed) {
          logFailure("file " + download->entry.path + " from " + sources[source] + ": " + transfer.why +
                     "; on from byte " + std::to_string(download->from) + " at " + sources[download->source]);
        }
        if (launch(transfer.id, download)) continue;
        download->result = TransferResult::TransferFailed;  // what it held is no longer there to check
        download->why = "no transfer could be set up";
      }
      running.erase(found);
      hand(download);
    }
  }
  finisher.Drain();
  log_.Add("downloaded " + std::to_string(installed) + " of " + std::to_string(total) + " files (" +
           std::to_string(patched) + " through patches, " + std::to_string(bytesDone.load()) + " bytes), " +
           std::to_string(counts.failures) + " failed" +
           (named > kFailuresNamedInTheLog ? " (only the first " + std::to_string(kFailuresNamedInTheLog) +
                                                  " failures named above)"
                                            : ""));
  return !cancelRequested;
}

}  // namespace vexmor
