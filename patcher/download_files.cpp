#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <map>
#include <memory>
#include <optional>

#include "patcher/download_limits.h"
#include "patcher/messages.h"
#include "patcher/patcher.h"
#include "patcher/serial_worker.h"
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

// One file on its way: its transfer, then its verification and expansion.
struct Download {
  explicit Download(PatchEntry& entry) : entry(entry) {}

  PatchEntry& entry;
  std::filesystem::path target;
  std::filesystem::path temporary;      // the ".gz" beside the target
  std::optional<MemoryBody> memory;     // a small file's body
  std::int64_t memoryCounted = 0;       // its size, as counted against the memory for bodies
  std::unique_ptr<platform::File> file;  // a large file's ".gz", open from creation to the end
  Sha256Stream digest;  // of a large file, taken from the bytes as they are written
  std::optional<ConcurrentGunzip> expansion;
  // A large file's transfer runs on a thread of its own: its expansion may hold it up, which must
  // never hold up the other transfers, whose stall watchdogs would take it for silence.
  std::future<TransferResult> largeTransfer;
  std::atomic<std::int64_t> received{0};  // by the large file's transfer
  TransferResult result = TransferResult::TransferFailed;
};

// Leaves a download whose digest did not match beside its target, for inspection. A copy that
// cannot be written changes nothing: the file has failed its verification all the same.
void KeepForInspection(platform::Env& env, const std::filesystem::path& temporary, const std::string& bytes) {
  if (const auto file = env.CreateForWriting(temporary)) {
    file->Write(bytes.data(), bytes.size());
    file->Close();
  }
}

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
  // The results below are written only by the finisher, one file after another, and read here
  // once it has drained.
  auto fail = [&](PatchEntry& entry, std::wstring_view text, bool local) {
    entry.failed = true;
    entry.errorText = text;
    ++counts.failures;
    if (local) ++counts.localFailures;
  };
  auto finishSmall = [&](Download& download) {
    PatchEntry& entry = download.entry;
    const std::string& bytes = download.memory->Bytes();
    if (download.result != TransferResult::TransferOk) {
      return fail(entry, messages::kDownloadUnsuccessful, download.result == TransferResult::TransferFileError);
    }
    Sha256Stream digest;
    digest.Update(bytes.data(), bytes.size());
    if (const auto hex = digest.FinishHex(); hex.size() != 64) {
      fail(entry, messages::kFailedToOpenForVerification, true);
    } else if (hex != entry.sha256) {
      KeepForInspection(env, download.temporary, bytes);
      fail(entry, messages::kVerificationFailed, false);
    } else if (!GunzipBytes(env, bytes, download.target, entry.size)) {
      fail(entry, messages::kFailedToDecompress, true);
    } else {
      env.Remove(download.temporary);  // one an earlier attempt left; nothing reads it
    }
  };
  auto finishLarge = [&](Download& download) {
    PatchEntry& entry = download.entry;
    const bool expanded = download.expansion && download.expansion->Finish();
    if (download.result != TransferResult::TransferOk) {
      fail(entry, messages::kDownloadUnsuccessful, download.result == TransferResult::TransferFileError);
    } else if (const auto digest = download.digest.FinishHex(); digest.size() != 64) {
      fail(entry, messages::kFailedToOpenForVerification, true);
    } else if (digest != entry.sha256) {
      fail(entry, messages::kVerificationFailed, false);  // the ".gz" stays for inspection
    } else if (download.expansion ? !(expanded && download.expansion->Commit())
                                  : !GunzipFile(env, *download.file, download.target, entry.size)) {
      fail(entry, messages::kFailedToDecompress, true);
    } else {
      // The ".gz" is scratch: what was installed came from the stream or was read back from it
      // and checked against the gzip trailer's CRC and the listed size, so an error that the
      // file system held back until closing it changes nothing installed; it is not reported.
      download.file->Close();
      env.Remove(download.temporary);  // one left behind is overwritten by the next download of the file
    }
  };

  const auto total = static_cast<std::int32_t>(queue.size());
  std::int32_t finished = 0;
  std::atomic<std::int64_t> memoryHeld{0};
  auto finish = [&](Download& download) {
    if (download.memory) {
      finishSmall(download);
      memoryHeld -= download.memoryCounted;
      download.memory->Release();
    } else {
      finishLarge(download);
      download.expansion.reset();
      download.file.reset();
    }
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

  // Sets up the transfer of one file; one that cannot start goes straight to the finisher. True
  // when the transfer runs.
  auto start = [&](std::uint64_t id, PatchEntry& entry) {
    auto download = std::make_shared<Download>(entry);
    download->target = LocalPathOf(config_.launcherFolder, entry.path);
    download->temporary = download->target;
    download->temporary += ".gz";
    const std::string address = documentsBase + "/files/" + entry.path + ".gz";
    // The signed list says how large the file is: a server sending more is not sending it. A size
    // the list does not give (0: missing, or beyond the 32-bit field) lets nothing arrive, as no
    // gzip file is empty; the list reader refuses sizes below 0.
    const std::int64_t bound = entry.compressedSize;
    // A folder that cannot be made shows as the file that cannot be created.
    const bool folder = CreateParentDirectories(download->target);
    bool writable = folder;
    if (entry.compressedSize < kExpandWhileDownloadingBytes) {
      download->memory.emplace(folder ? static_cast<std::size_t>(std::max(0, entry.compressedSize)) : 0);
      if (folder) {
        download->memoryCounted = entry.compressedSize;
        memoryHeld += entry.compressedSize;
      }
    } else {
      // Kept open until the file is done with: the expansion reads the very bytes whose digest
      // was taken, never a file found at the name later.
      download->file = env.CreateForWriting(download->temporary);
      writable = download->file != nullptr;
      // That expansion replaces the target only once the digest of the whole download matched.
      if (writable && !download->expansion.emplace(env, download->target, entry.size).Started()) {
        download->expansion.reset();
      }
    }
    if (!writable) download->result = TransferResult::TransferFileError;  // no request without a place to write
    bool started = false;
    if (writable && download->memory) {
      started = batch.Add(id, address, *download->memory, bound);
    } else if (writable) {
      try {
        Download* self = download.get();
        self->largeTransfer = std::async(std::launch::async, [this, self, address, bound] {
          return http_.FetchToFile(address, *self->file, &cancelRequested, &self->received, &bytesDone, bound,
                                   [self](const char* data, std::size_t size) {
                                     self->digest.Update(data, size);
                                     if (self->expansion) self->expansion->Feed(data, size);
                                   });
        });
        started = true;
      } catch (const std::system_error&) {
        // No thread: the file fails like a transfer that could not be set up.
      }
    }
    if (!started) {
      hand(std::move(download));
      return false;
    }
    running.emplace(id, std::move(download));
    return true;
  };

  fileIndex = 1;
  const auto phaseStart = std::chrono::steady_clock::now();
  std::size_t next = 0;
  std::size_t largeRunning = 0;
  std::uint64_t shown = queue.size();  // none yet
  for (;;) {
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
      const bool large = entry.compressedSize >= kExpandWhileDownloadingBytes;
      if (large && largeRunning >= kLargeFilesInFlight) break;
      if (!large && !running.empty() && memoryHeld + entry.compressedSize > kMemoryBodiesBytes) break;
      if (start(next++, entry) && large) ++largeRunning;
    }
    if (running.empty()) break;  // every file handed on, or cancelled

    // The upper bar follows the oldest transfer in flight until it ends, then the next oldest.
    const auto& [id, oldest] = *running.begin();
    if (id != shown) {
      shown = id;
      SetCurrentFileName(AnsiToWide(oldest->entry.path));
      fileBytesTotal = oldest->entry.compressedSize;
    }
    fileBytesDone = oldest->largeTransfer.valid() ? oldest->received.load() : batch.Received(id);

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
        ended.push_back({largeId, download->largeTransfer.get()});
      }
    }
    for (const auto& transfer : ended) {
      auto node = running.extract(transfer.id);
      node.mapped()->result = transfer.result;
      if (!node.mapped()->memory) --largeRunning;
      hand(std::move(node.mapped()));
    }
  }
  finisher.Drain();
  return !cancelRequested;
}

}  // namespace vexmor
