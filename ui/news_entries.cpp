#include "ui/news_entries.h"

#include <array>

#include "support/paths/text.h"
#include "support/release/https_link.h"

namespace vexmor {
namespace {

// The address on a link line: a CRLF line's carriage return is not part of it, and a link that is
// not an https address is never opened, so it counts as absent.
std::wstring LinkOf(std::wstring_view line) {
  if (line.ends_with(L'\r')) line.remove_suffix(1);
  return IsHttpsLink(WideToUtf8(line)) ? std::wstring(line) : std::wstring();
}

}  // namespace

std::vector<NewsEntry> GroupNewsEntries(std::wstring_view text) {
  std::vector<NewsEntry> entries;
  std::array<std::wstring_view, 4> fields;
  std::size_t field = 0;
  std::size_t position = 0;
  while (position < text.size() && entries.size() < kMaxNewsEntries) {
    const std::size_t end = text.find(L'\n', position);
    const std::wstring_view line = text.substr(
        position, end == std::wstring_view::npos ? std::wstring_view::npos : end - position);
    position = end == std::wstring_view::npos ? text.size() : end + 1;
    if (line.empty() || line == L"\r") continue;
    fields[field++] = line;
    if (field == fields.size()) {
      entries.push_back({std::wstring(fields[0]), std::wstring(fields[1]), std::wstring(fields[2]),
                         LinkOf(fields[3])});
      field = 0;
    }
  }
  return entries;
}

}  // namespace vexmor
