/*
 * Reads, writes and checks the delta list. ReadDeltaList cuts the text into LF-ended lines,
 * ReadRecord checks each line's six fields with the shared list helpers, and a set of (path, from
 * CRC) pairs turns away a second record of one patch file. DeltaListText writes records back in
 * the read format, DeltaPatchPath derives where each patch lies, and FindUnlistedDelta checks
 * records against the checksum list's paths.
 */
#include "support/patchinfo/delta_list.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "support/patchinfo/list_fields.h"
#include "support/patchinfo/listed_path.h"

namespace vexmor {
namespace {

constexpr std::size_t kFieldCount = 6;
constexpr std::size_t kCrcLength = 8;
constexpr std::size_t kSha256Length = 64;

// What is wrong with one line; empty when it is a record, which is then in entry.
std::string ReadRecord(std::string_view line, DeltaEntry& entry) {
  const std::vector<std::string_view> fields = ListFields(line);
  if (fields.size() != kFieldCount) {
    return "has " + std::to_string(fields.size()) + " fields instead of " + std::to_string(kFieldCount);
  }
  if (std::string problem = ListedPathProblem(fields[0]); !problem.empty()) return "path " + problem;
  const std::optional<std::int64_t> fromSize = ListSize(fields[1]);
  if (!fromSize) return "has a from size that is not a number from 0 to " + std::to_string(kLargestListedSize);
  if (!IsListHex(fields[2], kCrcLength, 'A')) return "has a from CRC that is not 8 upper-case hexadecimal digits";
  const std::optional<std::int64_t> patchSize = ListSize(fields[3]);
  // ListSize accepts 0, so a patch size of 0 is turned away here on its own.
  if (!patchSize || *patchSize == 0) return "has a patch size that is not a number from 1 to " + std::to_string(kLargestListedSize);
  if (!IsListHex(fields[4], kSha256Length, 'a')) {
    return "has a patch SHA-256 that is not 64 lower-case hexadecimal digits";
  }
  if (!IsListHex(fields[5], kSha256Length, 'a')) {
    return "has a to SHA-256 that is not 64 lower-case hexadecimal digits";
  }
  entry = {std::string(fields[0]), *fromSize,     std::string(fields[2]),
           *patchSize,             std::string(fields[4]), std::string(fields[5])};
  return {};
}

}  // namespace

std::string ReadDeltaList(std::string_view text, std::vector<DeltaEntry>& entries) {
  std::vector<DeltaEntry> read;
  // One patch file per path and earlier version: two records of it cannot both describe it.
  std::set<std::pair<std::string, std::string>> patches;
  std::size_t start = 0;
  // The loop stops once start reaches the end of the text, so empty text gives an empty list and
  // counts as sound.
  for (std::size_t number = 1; start < text.size(); ++number) {
    const std::string where = "line " + std::to_string(number) + " ";
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return where + "does not end in a line feed";
    DeltaEntry entry;
    if (std::string problem = ReadRecord(text.substr(start, end - start), entry); !problem.empty()) {
      return where + problem;
    }
    // Keyed by path and from CRC, exactly what DeltaPatchPath is built from, so two records name
    // one patch file only when this pair repeats.
    if (!patches.emplace(entry.path, entry.fromCrc).second) {
      return where + "names the patch " + DeltaPatchPath(entry) + " a second time";
    }
    read.push_back(std::move(entry));
    start = end + 1;
  }
  // entries is replaced only after every line passed; on any error it stays as the caller gave it.
  entries = std::move(read);
  return {};
}

std::string DeltaListText(const std::vector<DeltaEntry>& entries) {
  std::string text;
  for (const DeltaEntry& entry : entries) {
    text += entry.path + '\t' + std::to_string(entry.fromSize) + '\t' + entry.fromCrc + '\t' +
            std::to_string(entry.patchSize) + '\t' + entry.patchSha256 + '\t' + entry.toSha256 + '\n';
  }
  return text;
}

// Example: path "data/a.pak" with from CRC "1A2B3C4D" gives "deltas/data/a.pak.1A2B3C4D.zst".
std::string DeltaPatchPath(const DeltaEntry& entry) { return "deltas/" + entry.path + "." + entry.fromCrc + ".zst"; }

const DeltaEntry* FindUnlistedDelta(const std::vector<DeltaEntry>& deltas, const std::vector<PatchEntry>& listed) {
  // A set of listed paths makes each delta's lookup logarithmic instead of a scan of the whole
  // checksum list; the views point into listed, which outlives the set.
  std::set<std::string_view> paths;
  for (const PatchEntry& entry : listed) paths.insert(entry.path);
  const auto unlisted =
      std::find_if(deltas.begin(), deltas.end(), [&paths](const DeltaEntry& d) { return !paths.contains(d.path); });
  return unlisted == deltas.end() ? nullptr : &*unlisted;
}

}  // namespace vexmor
