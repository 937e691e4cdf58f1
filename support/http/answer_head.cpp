/*
 * Collects response header lines into AnswerHead, with names in lower case, values trimmed and
 * repeats joined, and looks them up in any case; a new status line empties what an earlier answer
 * left.
 */
#include "support/http/answer_head.h"

namespace vexmor {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Trims spaces and tabs at the front, and also CR and LF at the back, where a raw line ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string AnswerHead::Header(std::string_view name) const {
  const auto found = headers.find(Lower(name));
  return found == headers.end() ? std::string() : found->second;
}

void AddHeaderLine(AnswerHead& head, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    head.headers.clear();
    return;
  }
  const std::size_t colon = line.find(':');
  // A line without a colon, such as the blank line ending a head, is skipped.
  if (colon == std::string_view::npos) return;
  const std::string name = Lower(Trimmed(line.substr(0, colon)));
  const std::string_view value = Trimmed(line.substr(colon + 1));
  std::string& kept = head.headers[name];
  // "Vary: a" then "Vary: b" gives "a, b".
  kept = kept.empty() ? std::string(value) : kept + ", " + std::string(value);
}

}  // namespace vexmor
