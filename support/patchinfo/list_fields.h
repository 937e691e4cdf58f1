#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vexmor {

// The fields of the lists other tools write too (the delta list, the list of removed files), read
// exactly as they are written.

// Exactly the TAB-separated fields of a line: an empty field stays one.
std::vector<std::string_view> ListFields(std::string_view line);

// A size of the checksum list (0 to 2147483647) written as the writer gives it: decimal, no sign,
// no leading zero, so that a list reads back exactly as it is written.
std::optional<std::int64_t> ListSize(std::string_view text);

// Whether text is `length` digits and letters from firstLetter ('A' or 'a') to the sixth after it.
bool IsListHex(std::string_view text, std::size_t length, char firstLetter);

}  // namespace vexmor
