/*
 * Parses and writes the list of removed files, and compares a path with listed paths regardless of
 * letter case. ReadRemovedList walks the text line by line and hands each line to ReadRecord,
 * which splits it with ListFields and checks the path, size and CRC. The records collect in a
 * local vector that replaces files only once every line has passed. RemovedListText writes the
 * same shape back, and IsListedAnyCase folds both sides with FoldLetterCase before comparing.
 */
#include "support/patchinfo/removed_list.h"

#include "support/patchinfo/list_fields.h"
#include "support/patchinfo/listed_path.h"

namespace vexmor {
namespace {

constexpr std::size_t kFieldCount = 3;
constexpr std::size_t kCrcLength = 8;

// Returns why a line is not a record, or empty when it is one; file is assigned only after all
// three fields have passed, so a rejected line leaves it untouched.
std::string ReadRecord(std::string_view line, RemovedFile& file) {
  const std::vector<std::string_view> fields = ListFields(line);
  if (fields.size() != kFieldCount) {
    return "has " + std::to_string(fields.size()) + " fields instead of " + std::to_string(kFieldCount);
  }
  if (std::string problem = ListedPathProblem(fields[0]); !problem.empty()) return "path " + problem;
  const std::optional<std::int64_t> size = ListSize(fields[1]);
  if (!size) return "has a size that is not a number from 0 to " + std::to_string(kLargestListedSize);
  if (!IsListHex(fields[2], kCrcLength, 'A')) return "has a CRC that is not 8 upper-case hexadecimal digits";
  file = {std::string(fields[0]), *size, std::string(fields[2])};
  return {};
}

}  // namespace

std::string ReadRemovedList(std::string_view text, std::vector<RemovedFile>& files) {
  std::vector<RemovedFile> read;
  std::size_t start = 0;
  // Lines are counted from 1 for the messages; the loop ends once start reaches the end of text,
  // so an empty text gives an empty list and no error.
  for (std::size_t number = 1; start < text.size(); ++number) {
    const std::size_t end = text.find('\n', start);
    const std::string where = "line " + std::to_string(number) + " ";
    if (end == std::string_view::npos) return where + "does not end in a line feed";
    RemovedFile file;
    if (std::string problem = ReadRecord(text.substr(start, end - start), file); !problem.empty()) {
      return where + problem;
    }
    read.push_back(std::move(file));
    start = end + 1;
  }
  // files changes only here, so after any error the caller's vector keeps what it held.
  files = std::move(read);
  return {};
}

std::string RemovedListText(const std::vector<RemovedFile>& files) {
  std::string text;
  for (const RemovedFile& file : files) {
    text += file.path + '\t' + std::to_string(file.size) + '\t' + file.crc + '\n';
  }
  return text;
}

// Folds a copy of every listed path on each call, so each lookup costs one pass over the whole
// list.
bool IsListedAnyCase(std::string_view path, const std::vector<PatchEntry>& listed) {
  std::string folded(path);
  FoldLetterCase(folded);
  for (const PatchEntry& entry : listed) {
    std::string other = entry.path;
    FoldLetterCase(other);
    if (other == folded) return true;
  }
  return false;
}

}  // namespace vexmor
