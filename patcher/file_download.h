#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/system/file.h"
#include "support/digest/sha256_stream.h"
#include "support/gunzip/concurrent_gunzip.h"
#include "support/http/body_sink.h"
#include "support/http/transfer_result.h"
#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_entry.h"

namespace vexmor {

// One file on its way through the download phase: its transfers (one after another, from one
// address or several), then its verification and expansion, or its patch applied. A small file's
// body is kept in memory; a large one's goes to its ".gz" (or its patch's ".zst") beside the
// target and is digested, and expanded, as it arrives.
struct FileDownload {
  explicit FileDownload(PatchEntry& entry) : entry(entry), delta(entry.delta) {}

  PatchEntry& entry;
  const DeltaEntry* delta;  // the patch fetched instead of the ".gz"; null for the ".gz"
  std::filesystem::path target;
  std::filesystem::path temporary;  // the ".gz" (or the patch's ".zst") beside the target

  // A small file's body.
  std::optional<MemoryBody> memory;
  std::int64_t memoryCounted = 0;  // its size, as counted against the memory for bodies

  // A large file's body, open from creation to the end, its digest and its expansion.
  std::unique_ptr<platform::File> file;
  std::optional<Sha256Stream> digest;
  std::optional<ConcurrentGunzip> expansion;
  // A large file's transfer runs on a thread of its own: its expansion may hold it up, which must
  // never hold up the other transfers, whose stall watchdogs would take it for silence.
  std::future<TransferResult> largeTransfer;
  std::atomic<std::int64_t> written{0};   // body bytes taken, by its transfer thread
  std::atomic<std::int64_t> received{0};  // over the network, by all its transfers
  std::atomic<bool> stop{false};          // ends a large file's transfer (cancelled, or moved)
  bool fresh = false;  // the next transfer starts from its first byte in a new ".gz"
  bool carried = false;  // it holds bytes a killed launcher left, which no address of this run sent

  std::atomic<std::int64_t> fileBytes{0};  // how far the file has come, for the progress display

  std::size_t source = 0;             // the address (index of the phase's sources) of the transfer
  std::size_t tried = 1;              // addresses this body was asked from in turn
  std::set<std::size_t> deliveredBy;  // addresses whose bytes are in the body
  std::optional<std::size_t> moveTo;  // the address its rest comes from, its own found slow or bad
  std::int64_t counted = 0;  // bytes of the transfer counted for its address so far
  std::int64_t from = 0;     // the first byte the transfer asks for
  bool continued = false;    // the body came by more than one transfer
  bool startedOver = false;
  std::string digestHex;  // taken already, when the transfers' end had to know it
  TransferResult result = TransferResult::TransferFailed;
  std::string why;  // of a result other than TransferOk, for the log
};

// What a download fetches, as the signed lists give it: the patch, or the file's ".gz".
std::int64_t FetchSize(const PatchEntry& entry);
std::int64_t FetchSize(const FileDownload& download);
const std::string& FetchDigest(const FileDownload& download);
// Its path below an address, in the layout the release document names (ServedPaths), as a URL
// carries it (EncodeUrlPath).
std::string FetchPath(const FileDownload& download, bool contentNamed);

// The body bytes a download holds after a transfer ended.
std::int64_t Held(const FileDownload& download);
// Body bytes a download's transfers took from the network: what the rate of an address is made of.
std::int64_t Arrived(const FileDownload& download);

// The SHA-256 of the whole body, taken once: a large file's digest stream ends with it.
const std::string& BodyDigest(FileDownload& download);

}  // namespace vexmor
