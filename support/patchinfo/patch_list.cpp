#include "support/patchinfo/patch_list.h"

#include <algorithm>
#include <functional>

#include "support/patchinfo/list_fields.h"
#include "support/patchinfo/listed_path.h"
#include "support/paths/text.h"

namespace vexmor {
namespace {

constexpr std::size_t kFieldCount = 5;
constexpr std::size_t kSha256Length = 64;

bool IsCancelled(const std::atomic<bool>* cancelFlag) {
  return cancelFlag && cancelFlag->load(std::memory_order_relaxed);
}

// Two paths that differ only in letter case name one file on Windows, which the list would then
// give two contents. A path listed twice exactly gives two records of one file.
bool HasCaseClash(const std::vector<PatchEntry>& entries) {
  // Equal folded paths have equal hashes: sorted hashes point out the few pairs to compare, without
  // a table of folded strings for a list of many thousand records.
  std::vector<std::pair<std::size_t, std::size_t>> hashes;  // hash of the folded path, record
  hashes.reserve(entries.size());
  std::string folded;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    folded = entries[i].path;
    FoldLetterCase(folded);
    hashes.emplace_back(std::hash<std::string>{}(folded), i);
  }
  // Within one hash, a path listed again sits right after itself and needs no comparison of its
  // own, so that a path listed many times costs no more than once.
  std::sort(hashes.begin(), hashes.end(), [&entries](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : entries[x.second].path < entries[y.second].path;
  });
  std::string other;
  for (std::size_t i = 1; i < hashes.size(); ++i) {
    const std::string& a = entries[hashes[i].second].path;
    for (std::size_t j = i; j > 0 && hashes[j - 1].first == hashes[i].first; --j) {
      const std::string& b = entries[hashes[j - 1].second].path;
      if (a == b) break;
      folded = a;
      FoldLetterCase(folded);
      other = b;
      FoldLetterCase(other);
      if (folded == other) return true;
    }
  }
  return false;
}

// A list with one bad line is not trusted at all: the caller sees a list without records.
bool Corrupted(std::vector<PatchEntry>& entries, std::int64_t& totalSize) {
  entries.clear();
  totalSize = 0;
  return true;
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool ReadPatchList(std::string_view text, std::vector<PatchEntry>& entries, std::int64_t& totalSize,
                   const std::atomic<bool>* cancelFlag) {
  totalSize = 0;
  std::int64_t compressedTotal = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    if (IsCancelled(cancelFlag)) return false;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string> fields = SplitTabs(text.substr(start, end - start));
    start = end + 1;

    if (fields.size() < kFieldCount || !ListedPathProblem(fields[0]).empty()) return Corrupted(entries, totalSize);
    // A size that is not plain digits would be read as some other size, and a size below 0 would
    // leave the download without its bound.
    const std::optional<std::int64_t> size = DecimalSize(fields[1]);
    const std::optional<std::int64_t> compressedSize = DecimalSize(fields[2]);
    if (!size || !compressedSize) return Corrupted(entries, totalSize);
    // Nor may the sizes add up beyond 2^53: every sum the run makes of them stays exact then.
    compressedTotal += *compressedSize;
    if (totalSize + *size > kLargestListedSize || compressedTotal > kLargestListedSize) {
      return Corrupted(entries, totalSize);
    }
    PatchEntry entry;
    entry.path = fields[0];
    entry.size = *size;
    entry.compressedSize = *compressedSize;
    entry.crc = ToUpperAscii(fields[3]);
    // The cut also drops the carriage return of a CRLF line, which ends this last field.
    entry.sha256 = fields[4].substr(0, kSha256Length);
    totalSize += entry.size;
    entries.push_back(std::move(entry));
  }
  if (IsCancelled(cancelFlag)) return false;
  if (HasCaseClash(entries)) return Corrupted(entries, totalSize);
  return true;
}

}  // namespace vexmor
