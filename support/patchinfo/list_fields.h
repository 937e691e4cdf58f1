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

// The largest size the lists carry, 2^53: game files of tens of gigabytes fit, and every size still
// passes exactly through a double (the scripts and spreadsheets operators read lists with).
inline constexpr std::int64_t kLargestListedSize = std::int64_t{1} << 53;

// A size written as decimal digits only (no sign, no blank; leading zeros allowed), from 0 to
// kLargestListedSize; nothing for anything else.
std::optional<std::int64_t> DecimalSize(std::string_view text);

// A size of the lists other tools write too, written as the writer gives it: a DecimalSize without
// a leading zero, so that a list reads back exactly as it is written.
std::optional<std::int64_t> ListSize(std::string_view text);

// Whether text is `length` digits and letters from firstLetter ('A' or 'a') to the sixth after it.
bool IsListHex(std::string_view text, std::size_t length, char firstLetter);

}  // namespace vexmor
