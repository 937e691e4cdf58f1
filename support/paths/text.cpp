/*
 * Converts between UTF-8 and wide text, and parses TAB-separated fields and strtol-style integers.
 * DecodeSequence reads one UTF-8 sequence through SequenceLength and IsScalarValue, rejecting
 * overlong, truncated, surrogate and out-of-range forms. AnsiToWide and IsUtf8 both walk the text
 * through it: the first puts U+FFFD in place of each bad byte, the second fails on it. AppendWide
 * and WideToUtf8 join or split surrogate pairs only where wchar_t has 16 bits.
 */
#include "support/paths/text.h"

#include <limits>

namespace vexmor {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with this byte, 0 when it cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; a lead of
  // 0xF5 or above would decode past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Where wchar_t has 16 bits (Windows), wide text is UTF-16: code points past the first plane take
// two units, a surrogate pair.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

void AppendWide(std::wstring& out, char32_t c) {
  if (kWideIsUtf16 && c >= 0x10000) {
    // Example: U+1F600 minus 0x10000 is 0xF600; its top 10 bits, 0x3D, give 0xD83D and its low 10
    // bits, 0x200, give 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    return;
  }
  out.push_back(static_cast<wchar_t>(c));
}

// Decodes the UTF-8 sequence at text[i] into c; returns its length, 0 when it is not a valid one.
int DecodeSequence(std::string_view text, std::size_t i, char32_t& c) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const int length = SequenceLength(lead);
  // A single-byte character is its own value; an invalid lead also stores the byte in c, but the
  // returned length of 0 marks it as bad.
  if (length <= 1) {
    c = lead;
    return length;
  }
  c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  int taken = 1;
  // Stops at the first byte that is not a continuation byte (10xxxxxx) or at the end of text, so a
  // truncated sequence leaves taken below length.
  while (taken < length && i + taken < text.size() && (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
    c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
    ++taken;
  }
  // Rejects overlong forms: E0 80 80 decodes to 0, but a three-byte sequence must reach 0x800, so
  // it returns 0.
  const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  return taken < length || c < minimum || !IsScalarValue(c) ? 0 : length;
}

}  // namespace

std::wstring AnsiToWide(std::string_view text) {
  // When there is no NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\0'));
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const int length = DecodeSequence(text, i, c);
    // Only one byte is skipped per bad sequence: E2 82 followed by 'A' gives U+FFFD, U+FFFD (0x82
    // cannot start a sequence), then 'A'.
    if (length == 0) {
      out.push_back(kReplacement);
      ++i;  // resynchronise at the next byte
      continue;
    }
    AppendWide(out, c);
    i += length;
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const int length = DecodeSequence(text, i, c);
    // A NUL decodes as a valid character but is refused, because AnsiToWide would cut the text
    // there.
    if (length == 0 || c == 0) return false;
    i += length;
  }
  return true;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    // Only a high surrogate followed by a low one is joined; a lone surrogate stays in c and is
    // replaced below.
    if (kWideIsUtf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; ++i consumes the low
      // unit.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
    }
    if (!IsScalarValue(c)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Reached only for values from 0x10000 to 0x10FFFF, because larger ones were replaced above.
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // The <= lets the loop reach a field after the last TAB; start passes the end only after the
  // final field.
  while (start <= line.size()) {
    auto end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    // Empty fields are skipped: "a\t\tb" gives two fields, and "\t" gives none.
    if (end > start) fields.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::int32_t ToIntOrZero(std::string_view text) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t firstDigit = i;
  std::int64_t value = 0;
  // kLimit is 2^31, the magnitude of INT32_MIN, so "-2147483648" still fits before the sign is
  // applied.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  bool outOfRange = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Before clamping, value is at most kLimit * 10 + 9, which fits in int64.
    if (value > kLimit) {
      outOfRange = true;
      value = kLimit;  // keep consuming digits without overflowing
    }
  }
  // Too many digits give 0 whatever the sign: "-2147483649" and "99999999999" both return 0.
  if (i == firstDigit || outOfRange) return 0;
  if (negative) value = -value;
  // Only +2147483648 reaches this test out of range, since every other value above kLimit was
  // caught as outOfRange.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace vexmor
