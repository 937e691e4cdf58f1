/*
 * Formats the two published documents, the checksum list and the release document, and checks
 * links and news text against how the reader and the launcher take them. The two text builders
 * only append fields in a fixed order, while LinkProblem, NewsLinkProblems and NewsWarnings return
 * readable problems and leave their input alone. Both news checks count lines through
 * NonBlankLines, so they agree on which line starts an entry and which line is its link.
 */
#include "tools/publish/documents.h"

#include <algorithm>

#include "support/digest/crc32.h"
#include "support/release/https_link.h"

namespace vexmor::publish {
namespace {

constexpr int kNewsEntries = 3;
// An entry is four non-blank lines, and the fourth is its link.
constexpr int kLinesPerEntry = 4;

constexpr const char* kNotHttps =
    "is not an https:// address of plain ASCII address characters; the launcher opens no other link";

void AppendKey(std::string& out, std::string_view key, std::string_view value) {
  out.append(key).append(" = ").append(value).push_back('\n');
}

// The lines the launcher groups into news entries: all but the empty ones and lone carriage
// returns, up to the first NUL, which ends the text for the launcher.
std::vector<std::string_view> NonBlankLines(std::string_view news) {
  // With no NUL, find gives npos and substr keeps the whole text.
  news = news.substr(0, news.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < news.size()) {
    // When no line feed follows, find gives npos and min clamps it to the end, so a last line
    // without LF is still taken; start then passes size and the loop ends.
    const std::size_t end = std::min(news.find('\n', start), news.size());
    const std::string_view line = news.substr(start, end - start);
    // A lone "\r" is the blank line of a CRLF text. For example, "a\r\n\r\nb" gives the lines
    // "a\r" and "b".
    if (!line.empty() && line != "\r") lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string ChecksumListText(const std::vector<ListedFile>& files) {
  std::string out;
  for (const ListedFile& file : files) {
    // Field order is path, size, compressed size, CRC as hex, then SHA-256; each field ends with
    // TAB except the last, which ends with LF.
    out.append(file.path).push_back('\t');
    out.append(std::to_string(file.size)).push_back('\t');
    out.append(std::to_string(file.compressedSize)).push_back('\t');
    out.append(Crc32Hex(file.crc)).push_back('\t');
    out.append(file.sha256).push_back('\n');
  }
  return out;
}

std::string ReleaseDocumentText(const ReleaseValues& values) {
  std::string out;
  AppendKey(out, "game_version", std::to_string(values.gameVersion));
  // The layout key is written only for the content-named layout.
  if (values.contentNamed) AppendKey(out, "layout", "objects");
  if (values.launcher) {
    AppendKey(out, "launcher_version", std::to_string(values.launcher->version));
    AppendKey(out, "launcher_size", std::to_string(values.launcher->size));
    AppendKey(out, "launcher_checksum", values.launcher->sha256);
  }
  // A zero version leaves out the link as well; a positive version writes announce_link even when
  // it is empty.
  if (values.announceVersion > 0) {
    AppendKey(out, "announce_version", std::to_string(values.announceVersion));
    AppendKey(out, "announce_link", values.announceLink);
  }
  // Each empty value is left out rather than written as "key = ".
  if (!values.websiteLink.empty()) AppendKey(out, "website_link", values.websiteLink);
  if (!values.forumLink.empty()) AppendKey(out, "forum_link", values.forumLink);
  if (!values.expires.empty()) AppendKey(out, "expires", values.expires);
  if (!values.checksumsSha256.empty()) AppendKey(out, "checksums_sha256", values.checksumsSha256);
  if (!values.deltasSha256.empty()) AppendKey(out, "deltas_sha256", values.deltasSha256);
  if (!values.removedSha256.empty()) AppendKey(out, "removed_sha256", values.removedSha256);
  return out;
}

std::string LinkProblem(std::string_view link) {
  if (link.empty()) return "is empty";
  // This is checked before IsHttpsLink, so such a link gets this more precise reason.
  if (link.find_first_of("#;") != std::string_view::npos) {
    return "contains '#' or ';', where the release document's reader cuts the value off";
  }
  for (char c : link) {
    const auto byte = static_cast<unsigned char>(c);
    // This range includes CR and LF, which would end the value early.
    if (byte < 0x20 || byte == 0x7F) return "contains a control character or a line end";
  }
  // The reader trims values, so a blank at either end would be lost.
  if (link.front() == ' ' || link.back() == ' ') return "starts or ends with a blank";
  if (!IsHttpsLink(link)) return kNotHttps;
  return {};
}

std::vector<std::string> NewsLinkProblems(std::string_view news) {
  std::vector<std::string> problems;
  int lines = 0;
  for (std::string_view line : NonBlankLines(news)) {
    if (++lines % kLinesPerEntry != 0) continue;
    if (line.ends_with('\r')) line.remove_suffix(1);  // the launcher drops it from a CRLF line
    if (!IsHttpsLink(line)) {
      problems.push_back("the link of entry " + std::to_string(lines / kLinesPerEntry) + " (" + std::string(line) +
                         ") " + kNotHttps);
    }
  }
  return problems;
}

std::vector<std::string> NewsWarnings(std::string_view news) {
  std::vector<std::string> warnings;
  if (news.find('\0') != std::string_view::npos) {
    warnings.push_back("holds a NUL byte; the launcher ignores everything after it");
    news = news.substr(0, news.find('\0'));
  }
  // The count uses the same grouping that NewsLinkProblems uses.
  const int lines = static_cast<int>(NonBlankLines(news).size());
  // For example, 10 lines leave 10 % 4 = 2 lines out of any group, which gives this warning.
  if (lines % kLinesPerEntry != 0) {
    warnings.push_back(std::to_string(lines) +
                       " non-blank lines: the launcher shows complete groups of four lines only");
  }
  // More than 12 lines means more than three entries. For example, 13 lines give both this warning
  // and the one above.
  if (lines > kNewsEntries * kLinesPerEntry) {
    warnings.push_back("more than three entries: the launcher shows the first three only");
  }
  return warnings;
}

}  // namespace vexmor::publish
