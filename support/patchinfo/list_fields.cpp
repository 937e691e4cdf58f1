/*
 * Reads the fields of the TAB-separated lists: splits a line, parses decimal sizes bounded by
 * kLargestListedSize, and checks fixed-length hexadecimal text of one letter case.
 */
#include "support/patchinfo/list_fields.h"

#include <algorithm>

namespace vexmor {
std::vector<std::string_view> ListFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find('\t', start);
    // Once no TAB remains, end is npos and substr takes the rest, so "a\t\tb" yields three fields
    // and an empty line one empty field.
    fields.push_back(line.substr(start, end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

std::optional<std::int64_t> DecimalSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked at every digit, so that no run of digits overflows.
    if (value > kLargestListedSize) return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> ListSize(std::string_view text) {
  // A lone "0" passes, while "007" is refused.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return DecimalSize(text);
}

bool IsListHex(std::string_view text, std::size_t length, char firstLetter) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [firstLetter](char c) {
           // firstLetter + 5 spans six letters: 'A' to 'F' or 'a' to 'f'.
           return (c >= '0' && c <= '9') || (c >= firstLetter && c <= firstLetter + 5);
         });
}

}  // namespace vexmor
