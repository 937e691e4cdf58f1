// vexmor-publish audit: reads live update addresses the way the launcher does and reports every
// address that is not sound, or that serves other documents than the others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "support/digest/sha256_stream.h"
#include "support/http/http_client.h"
#include "support/http/url_path.h"
#include "support/patchinfo/delta_list.h"
#include "support/patchinfo/patch_list.h"
#include "support/release/release_info.h"
#include "support/release/served_paths.h"
#include "support/release/utc_time.h"
#include "tools/publish/arguments.h"
#include "tools/publish/commands.h"
#include "tools/publish/file_io.h"
#include "tools/publish/interruption.h"
#include "tools/publish/json_text.h"
#include "tools/publish/progress.h"
#include "tools/publish/release_checks.h"
#include "tools/publish/serving_checks.h"

namespace vexmor::publish {
namespace {

// The signed documents in the order the launcher reads them; the delta list and the news are
// optional.
constexpr const char* kDocuments[] = {"latest", "checksums", "deltas", "news"};
constexpr std::size_t kRelease = 0;
constexpr std::size_t kList = 1;
constexpr std::size_t kDeltas = 2;
constexpr std::size_t kNews = 3;
// A week before its expiry, the weekly renewal has been missed once.
constexpr int kExpiryWarningDays = 7;
// What a browser accepts: a server that compresses on the fly does it for this.
constexpr const char* kAcceptCompressed = "Accept-Encoding: gzip, deflate, br";

bool ExpiresSoon(const ReleaseInfo& release, std::chrono::system_clock::time_point now) {
  const auto expires = ParseUtcTime(release.expires);
  return expires && !HasExpired(release, now) && *expires - now < std::chrono::days{kExpiryWarningDays};
}

// Takes a compressed file as it arrives, digesting and counting it, and keeps nothing.
class DigestingSink final : public platform::File {
 public:
  explicit DigestingSink(ProgressMeter& progress) : progress_(progress) {}
  std::optional<std::size_t> ReadAt(std::int64_t, void*, std::size_t) override { return std::nullopt; }
  bool Write(const void* data, std::size_t size) override {
    digest_.Update(data, size);
    size_ += static_cast<std::int64_t>(size);
    progress_.Add(static_cast<std::int64_t>(size));
    progress_.Show();
    return true;
  }
  std::optional<std::int64_t> Size() override { return size_; }
  // Nothing is kept, so there is nothing to map.
  std::unique_ptr<platform::FileMap> MapForReading(std::int64_t) override { return nullptr; }
  std::unique_ptr<platform::FileMap> AllocateAndMap(std::int64_t) override { return nullptr; }
  bool Flush() override { return true; }  // nothing is kept, so nothing needs to reach a disk
  void StartWriteback() override {}
  bool Close() override { return true; }

  std::string DigestHex() { return digest_.FinishHex(); }

 private:
  ProgressMeter& progress_;
  Sha256Stream digest_;
  std::int64_t size_ = 0;
};

// What one address serves, and how much of it is sound.
struct AddressAudit {
  std::string base;
  bool reachable = false;
  bool documentsSound = false;
  std::size_t filesListed = 0;
  std::size_t filesSound = 0;
  bool identical = true;
  std::string httpVersion;            // of the answer to the probe
  std::vector<std::string> problems;  // what makes it unsound
  std::vector<std::string> warnings;  // how it serves short of what launchers and caches need
  std::optional<std::string> documents[std::size(kDocuments)][2];  // text and signature as served
};

// Records a problem or a warning of an address; printed at once unless the output is JSON.
void Report(const AddressAudit& address, std::vector<std::string>& texts, std::string text, bool print,
            const char* kind = "") {
  if (print) {
    std::printf("%s: %s%s\n", address.base.c_str(), kind, text.c_str());
    std::fflush(stdout);
  }
  texts.push_back(std::move(text));
}

class Auditor {
 public:
  Auditor(HttpClient http, std::vector<std::string> keys, bool quick, bool json)
      : http_(std::move(http)), keys_(std::move(keys)), quick_(quick), json_(json) {}

  void Run(AddressAudit& address) {
    base_ = address.base;
    current_ = &address;
    std::string why;
    address.reachable = http_.ProbeServer(base_, &why);
    // A certificate that is not trusted, a timeout and an error status each say so in why.
    if (!address.reachable) return Problem("cdn_status.txt cannot be read within 5 s: " + why);

    bool verified[std::size(kDocuments)] = {};
    verified[kRelease] = FetchSigned("latest.txt", address.documents[kRelease]);
    ReleaseInfo info;
    if (verified[kRelease] && !ParseReleaseInfo(*address.documents[kRelease][0], info)) {
      Problem("new_launcher/latest.txt is not a well-formed release document");
      verified[kRelease] = false;
    }
    if (verified[kRelease] && info.contentNamed) {
      // The lists are named by the digests the signed release document gives: they need no
      // signature of their own.
      verified[kList] = FetchNamed(ChecksumListPath(info), info.checksumsSha256, address.documents[kList][0]);
      verified[kDeltas] = info.deltasSha256.empty() ||
                          FetchNamed(DeltaListPath(info), info.deltasSha256, address.documents[kDeltas][0]);
    } else {
      verified[kList] = FetchSignedBeside("checksums", address.documents[kList], false);
      verified[kDeltas] = FetchSignedBeside("deltas", address.documents[kDeltas], true);
    }
    verified[kNews] = FetchSigned("news.txt", address.documents[kNews], true);
    // Only what is signed is read further, as the launcher does.
    const auto& release = address.documents[kRelease][0];
    const auto& list = address.documents[kList][0];
    const auto& deltas = address.documents[kDeltas][0];
    if (verified[kRelease]) {
      const auto signedList = verified[kList] ? std::optional<std::string_view>(*list) : std::nullopt;
      const auto now = std::chrono::system_clock::now();
      for (std::string& problem : ReleaseDocumentProblems(*release, signedList, now)) Problem(problem);
      if (ExpiresSoon(info, now)) {
        Warn("latest.txt expires at " + info.expires + ", within " + std::to_string(kExpiryWarningDays) +
             " days: renew it (vexmor-publish renew)");
      }
    }
    std::vector<DeltaEntry> patches;
    if (verified[kDeltas] && deltas && verified[kList]) patches = ReadPatches(*deltas, *list);
    address.documentsSound = address.problems.empty();
    contentNamed_ = info.contentNamed;
    CheckServing(verified[kList] ? ListedFiles(*list) : std::vector<PatchEntry>{}, verified[kList] ? &info : nullptr);
    if (verified[kRelease]) CheckLauncher(info);
    if (verified[kList]) CheckFiles(*list);
    CheckPatches(patches);
  }

 private:
  static std::vector<PatchEntry> ListedFiles(const std::string& list) {
    std::vector<PatchEntry> entries;
    std::int64_t total = 0;
    ReadPatchList(list, entries, total, nullptr);
    return entries;
  }

  // The head of the answer for a path; a warning when none came.
  std::optional<AnswerHead> Head(const std::string& path, const std::vector<std::string>& requestHeaders = {}) {
    std::string why;
    std::optional<AnswerHead> head = http_.FetchHead(Url(path), requestHeaders, &InterruptionFlag(), &why);
    if (!head) Warn(path + " cannot be looked at: " + why);
    return head;
  }

  void WarnUnlessEmpty(const std::string& text) {
    if (!text.empty()) Warn(text);
  }

  // How the address serves: HTTP/2, caching, ranges, no compression on the fly, 404s of missing
  // files. Looked at on the probe, the release document, the checksum list (when release is given)
  // and the first listed file, whatever the files' contents.
  void CheckServing(const std::vector<PatchEntry>& entries, const ReleaseInfo* release) {
    if (const auto probe = Head("cdn_status.txt")) {
      current_->httpVersion = probe->httpVersion;
      WarnUnlessEmpty(ProtocolProblem(*probe));
      WarnUnlessEmpty(CachingProblem("cdn_status.txt", *probe, Caching::Revalidated));
    }
    if (const auto document = Head("new_launcher/latest.txt", {kAcceptCompressed})) {
      WarnUnlessEmpty(CachingProblem("new_launcher/latest.txt", *document, Caching::Revalidated));
      WarnUnlessEmpty(CompressionProblem("new_launcher/latest.txt", *document));
    }
    const Caching fileCaching = contentNamed_ ? Caching::Forever : Caching::ShortLived;
    if (release) {
      const std::string path = "new_launcher/" + ChecksumListPath(*release);
      if (const auto list = Head(path, {kAcceptCompressed})) {
        WarnUnlessEmpty(CachingProblem(path, *list, contentNamed_ ? Caching::Forever : Caching::Revalidated));
        WarnUnlessEmpty(CompressionProblem(path, *list));
      }
    }
    if (!entries.empty()) {
      const PatchEntry& entry = entries.front();
      const std::string path = "new_launcher/" + GameFilePath(contentNamed_, entry);
      if (const auto file = Head(path, {kAcceptCompressed})) {
        WarnUnlessEmpty(CachingProblem(path, *file, fileCaching));
        WarnUnlessEmpty(CompressionProblem(path, *file));
      }
      if (entry.compressedSize > 0) {
        if (const auto range = Head(path, {"Range: bytes=0-0"})) {
          WarnUnlessEmpty(RangeProblem(path, *range, entry.compressedSize));
        }
      }
    }
    // No file is named by 64 zeros, nor by that path.
    const std::string missing = std::string(contentNamed_ ? "new_launcher/objects/" : "new_launcher/files/") +
                                std::string(64, '0') + ".gz";
    if (const auto answer = Head(missing)) WarnUnlessEmpty(MissingFileProblem(missing, *answer));
  }

  // The address of a path of the tree, as the launcher writes it.
  std::string Url(const std::string& path) const { return base_ + "/" + EncodeUrlPath(path); }

  std::optional<std::string> Fetch(const std::string& path) {
    std::string body;
    if (http_.FetchToMemory(Url(path), body, &InterruptionFlag()) != TransferResult::TransferOk) {
      return std::nullopt;
    }
    return body;
  }

  // A signed document and its signature (named by its digest, or beside it in the earlier layout),
  // into served; whether any key verifies it. An optional one that is not there is sound.
  bool FetchSigned(const std::string& name, std::optional<std::string> (&served)[2], bool optional = false) {
    auto& [text, signature] = served;
    text = Fetch("new_launcher/" + name);
    if (!text) {
      if (optional) return true;
      return Problem("new_launcher/" + name + " cannot be fetched"), false;
    }
    std::string path = "new_launcher/" + SignaturePath(*text);
    signature = Fetch(path);
    if (!signature) {
      path = "new_launcher/" + EarlierSignaturePath(name);
      signature = Fetch(path);
    }
    if (!signature) {
      return Problem("new_launcher/" + name + " has no signature: neither new_launcher/" + SignaturePath(*text) +
                     " nor " + path + " can be fetched"),
             false;
    }
    if (!SignedByAnyOf(*text, *signature, keys_)) {
      return Problem(path + " is not a valid signature of " + name + " under any given key"), false;
    }
    return true;
  }

  // A list of the earlier layout, "name.txt" with "name.sig" beside it.
  bool FetchSignedBeside(const std::string& name, std::optional<std::string> (&served)[2], bool optional) {
    auto& [text, signature] = served;
    text = Fetch("new_launcher/" + name + ".txt");
    signature = Fetch("new_launcher/" + name + ".sig");
    if (optional && !text && !signature) return true;  // no patches is a sound choice
    if (!text || !signature) {
      return Problem("new_launcher/" + name + (text ? ".sig" : ".txt") + " cannot be fetched"), false;
    }
    if (!SignedByAnyOf(*text, *signature, keys_)) {
      return Problem("new_launcher/" + name + ".sig is not a valid signature of " + name + ".txt under any given key"),
             false;
    }
    return true;
  }

  // A list named by its digest: whether it is served with that digest.
  bool FetchNamed(const std::string& path, const std::string& sha256, std::optional<std::string>& text) {
    text = Fetch("new_launcher/" + path);
    if (!text) return Problem("new_launcher/" + path + " cannot be fetched"), false;
    if (Sha256Hex(*text) != sha256) return Problem("new_launcher/" + path + " does not have the SHA-256 of its name"), false;
    return true;
  }

  void CheckLauncher(const ReleaseInfo& release) {
    if (release.launcherVersion <= 0) return;
    CheckDownload("new_launcher/" + LauncherFilePath(release), release.launcherSize, release.launcherChecksum,
                  "latest.txt");
  }

  void CheckFiles(const std::string& list) {
    std::vector<PatchEntry> entries;
    std::int64_t total = 0;
    ReadPatchList(list, entries, total, nullptr);
    if (entries.empty() && !list.empty()) {
      return Problem("checksums.txt is not a valid checksum list; the launcher would read no records");
    }
    current_->filesListed = entries.size();
    std::int64_t compressed = 0;
    for (const PatchEntry& entry : entries) compressed += entry.compressedSize;
    ProgressMeter progress("Auditing " + base_, quick_ ? 0 : compressed);
    progress_ = &progress;
    for (const PatchEntry& entry : entries) {
      if (Interrupted()) break;
      if (CheckDownload("new_launcher/" + GameFilePath(contentNamed_, entry), entry.compressedSize, entry.sha256,
                        "checksums.txt")) {
        ++current_->filesSound;
      }
    }
    progress.Finish();
    progress_ = nullptr;
  }

  // The records of a signed delta list, read as launchers read it: one that they would not use is
  // a problem, and none of its patches is fetched.
  std::vector<DeltaEntry> ReadPatches(const std::string& text, const std::string& list) {
    std::vector<DeltaEntry> deltas;
    std::vector<PatchEntry> entries;
    std::int64_t total = 0;
    ReadPatchList(list, entries, total, nullptr);
    if (std::string problem = ReadDeltaList(text, deltas); !problem.empty()) {
      Problem("deltas.txt " + problem + "; launchers would use none of its patches");
      return {};
    }
    if (const DeltaEntry* unlisted = FindUnlistedDelta(deltas, entries)) {
      Problem("deltas.txt has a patch of " + unlisted->path +
              ", which checksums.txt does not list; launchers would use none of its patches");
      return {};
    }
    return deltas;
  }

  void CheckPatches(const std::vector<DeltaEntry>& deltas) {
    std::int64_t bytes = 0;
    for (const DeltaEntry& delta : deltas) bytes += delta.patchSize;
    ProgressMeter progress("Auditing the patches of " + base_, quick_ ? 0 : bytes);
    progress_ = &progress;
    for (const DeltaEntry& delta : deltas) {
      if (Interrupted()) break;
      CheckDownload("new_launcher/" + PatchFilePath(contentNamed_, delta), delta.patchSize, delta.patchSha256,
                    "deltas.txt");
    }
    progress.Finish();
    progress_ = nullptr;
  }

  // Whether the file at path has the listed size and (unless quick) digest; a problem when not.
  bool CheckDownload(const std::string& path, std::int64_t size, const std::string& sha256, const char* lister) {
    if (quick_) {
      const std::optional<std::int64_t> served = http_.FetchSize(Url(path), &InterruptionFlag());
      if (!served) return Problem(path + " cannot be fetched (HEAD)"), false;
      if (*served != size) {
        return Problem(path + " is " + std::to_string(*served) + " bytes, " + lister + " says " + std::to_string(size)),
               false;
      }
      return true;
    }
    ProgressMeter quiet("", 0);
    DigestingSink sink(progress_ ? *progress_ : quiet);
    // One byte more than listed is enough to tell a longer file; it is never kept.
    const TransferResult result =
        http_.FetchToFile({.url = Url(path), .maxBytes = size + 1}, sink, &InterruptionFlag(), nullptr);
    const std::int64_t received = *sink.Size();
    if (received > size) return Problem(path + " is longer than the " + std::to_string(size) + " bytes " + lister + " says"), false;
    if (result != TransferResult::TransferOk) return Problem(path + " cannot be fetched"), false;
    if (received != size) {
      return Problem(path + " is " + std::to_string(received) + " bytes, " + lister + " says " + std::to_string(size)),
             false;
    }
    if (sink.DigestHex() != sha256) return Problem(path + " does not have the SHA-256 that " + lister + " lists"), false;
    return true;
  }

  void Problem(std::string text) { Report(*current_, current_->problems, std::move(text), !json_); }
  void Warn(std::string text) { Report(*current_, current_->warnings, std::move(text), !json_, "warning: "); }

  HttpClient http_;
  std::vector<std::string> keys_;
  bool quick_;
  bool json_;
  bool contentNamed_ = false;  // the layout of the address being audited
  std::string base_;
  AddressAudit* current_ = nullptr;
  ProgressMeter* progress_ = nullptr;
};

// Marks every address whose documents differ from the first address that served each of them.
void CompareAddresses(std::vector<AddressAudit>& addresses, bool print) {
  for (std::size_t i = 0; i < std::size(kDocuments); ++i) {
    for (int part = 0; part < 2; ++part) {
      const AddressAudit* reference = nullptr;
      for (AddressAudit& address : addresses) {
        if (!address.reachable) continue;
        if (!reference) {
          reference = &address;
          continue;
        }
        if (address.documents[i][part] != reference->documents[i][part]) {
          const std::string name = std::string(kDocuments[i]) + (part == 0 ? ".txt" : ".sig");
          Report(address, address.problems,
                 "new_launcher/" + name + " differs from the one " + reference->base + " serves", print);
          address.identical = false;
        }
      }
    }
  }
}

void PrintSummary(const std::vector<AddressAudit>& addresses) {
  std::size_t width = std::string_view("address").size();
  for (const AddressAudit& address : addresses) width = std::max(width, address.base.size());
  const int w = static_cast<int>(width);
  std::printf("\n%-*s  %-7s  %-9s  %-13s  %-9s  %s\n", w, "address", "probe", "documents", "files sound",
              "identical", "problems");
  for (const AddressAudit& address : addresses) {
    const std::string files = std::to_string(address.filesSound) + "/" + std::to_string(address.filesListed);
    std::printf("%-*s  %-7s  %-9s  %-13s  %-9s  %zu\n", w, address.base.c_str(), address.reachable ? "ok" : "FAILED",
                address.documentsSound ? "ok" : "FAILED", files.c_str(), address.identical ? "yes" : "NO",
                address.problems.size());
  }
}

std::string JsonList(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (const std::string& text : texts) json += (json.size() > 1 ? ", " : "") + JsonString(text);
  return json + "]";
}

// One object: whether every address is sound, then each address with its figures, its problems and
// its warnings (the shape is documented in docs/operators.md).
void PrintJson(const std::vector<AddressAudit>& addresses, bool sound) {
  std::printf("{\n  \"sound\": %s,\n  \"addresses\": [", sound ? "true" : "false");
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const AddressAudit& a = addresses[i];
    std::printf("%s\n    {\"url\": %s, \"sound\": %s, \"probe\": %s, \"documents\": %s, \"files_listed\": %zu, "
                "\"files_sound\": %zu, \"identical\": %s, \"http_version\": %s,\n     \"problems\": %s,\n     "
                "\"warnings\": %s}",
                i == 0 ? "" : ",", JsonString(a.base).c_str(), a.problems.empty() ? "true" : "false",
                a.reachable ? "true" : "false", a.documentsSound ? "true" : "false", a.filesListed, a.filesSound,
                a.identical ? "true" : "false", JsonString(a.httpVersion).c_str(), JsonList(a.problems).c_str(),
                JsonList(a.warnings).c_str());
  }
  std::printf("\n  ]\n}\n");
}

}  // namespace

int RunAudit(std::span<const std::string> args) {
  static constexpr OptionSpec kSpecs[] = {
      {"url", true}, {"public", true}, {"ca"}, {"quick", false, true}, {"json", false, true}};
  Options options;
  std::string problem = ParseOptions(args, kSpecs, options);
  if (problem.empty() && (!options.Has("url") || !options.Has("public"))) {
    problem = "at least one --url and one --public are required";
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "vexmor-publish audit: %s\n", problem.c_str());
    return 2;
  }
  std::optional<std::vector<std::string>> keys = ReadPublicKeys(options.All("public"), "audit");
  if (!keys) return 1;
  TransferSettings settings;
  if (options.Has("ca") && !ReadWholeFile(options.Get("ca"), settings.caBundle)) {
    std::fprintf(stderr, "vexmor-publish audit: %s cannot be read\n", options.Get("ca").c_str());
    return 1;
  }

  CatchInterruptions();
  const bool json = options.Has("json");
  Auditor auditor(HttpClient(settings), std::move(*keys), options.Has("quick"), json);
  std::vector<AddressAudit> addresses;
  for (std::string base : options.All("url")) {
    while (!base.empty() && base.back() == '/') base.pop_back();  // the launcher's addresses have none
    addresses.emplace_back().base = std::move(base);
  }
  for (AddressAudit& address : addresses) {
    if (Interrupted()) break;
    auditor.Run(address);
  }
  if (Interrupted()) {
    std::fprintf(stderr, "vexmor-publish audit: interrupted\n");
    return 1;
  }
  CompareAddresses(addresses, !json);
  const bool sound = std::all_of(addresses.begin(), addresses.end(),
                                 [](const AddressAudit& address) { return address.problems.empty(); });
  if (json) {
    PrintJson(addresses, sound);
  } else {
    PrintSummary(addresses);
  }
  return sound ? 0 : 1;
}

}  // namespace vexmor::publish
