#include "support/patchinfo/listed_path.h"

#include "support/paths/text.h"

namespace vexmor {
namespace {

// Why one byte cannot stand in a listed path; empty when it can.
std::string CharacterProblem(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return "contains a control character";
  switch (c) {
    case '\\':
      return "contains a backslash, which Windows takes as a folder separator";
    case ':':
      return "contains ':', which Windows takes as a drive or a data stream";
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
      return std::string("contains '") + c + "', which Windows does not allow in a name";
    default:
      return {};
  }
}

// Windows opens a device for such a name in any folder: it looks at the part before the first
// dot, whatever extension follows, and drops the blanks that end it (blanks in front are taken as
// well, to be safe).
bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!base.empty() && base.front() == ' ') base.erase(0, 1);
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == device) return true;
  }
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(base).substr(3);
  // The superscript digits one to three, in UTF-8, count as port numbers too.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Why one '/'-separated name cannot stand in a listed path; empty when it can.
std::string NameProblem(std::string_view name) {
  if (name.empty()) return "has an empty name";
  if (name == "." || name == "..") return "has a '" + std::string(name) + "' name";
  // Windows drops dots and blanks at the end of a name: "data." is "data", and ".. " is "..".
  if (name.back() == '.' || name.back() == ' ') {
    return "has a name ending in '.' or a blank, which Windows drops ('" + std::string(name) + "')";
  }
  if (IsDeviceName(name)) return "has the name of a Windows device ('" + std::string(name) + "')";
  return {};
}

// The upper-case form of a letter whose case Windows folds in file names, else the code point.
char32_t UpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F)) {
    return c - 0x20;
  }
  if (c == 0xFF) return 0x178;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c >= 0x3CD && c <= 0x3CE) return c - 0x3F;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  // Latin Extended-A pairs each upper-case letter with the lower-case one after it.
  const bool upperEven = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool upperOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((upperEven && c % 2 == 1 && c != 0x131) || (upperOdd && c % 2 == 0)) return c - 1;
  return c;
}

}  // namespace

std::string ListedPathProblem(std::string_view path) {
  if (path.empty()) return "is empty";
  for (char c : path) {
    if (std::string problem = CharacterProblem(c); !problem.empty()) return problem;
  }
  // The launcher reads listed paths as UTF-8; an invalid sequence would become U+FFFD and name
  // another file on the player's machine.
  if (!IsUtf8(path)) return "is not valid UTF-8";
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    if (std::string problem = NameProblem(path.substr(start, end - start)); !problem.empty()) return problem;
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
}

void FoldLetterCase(std::string& folded) {
  // Every letter folded here and its upper case are one byte (ASCII) or two; other bytes stay.
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto lead = static_cast<unsigned char>(folded[i]);
    if (lead < 0x80) {
      folded[i] = static_cast<char>(UpperCase(lead));
    } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < folded.size() &&
               (static_cast<unsigned char>(folded[i + 1]) & 0xC0) == 0x80) {
      const char32_t upper = UpperCase((char32_t{lead} & 0x1F) << 6 | (folded[i + 1] & 0x3F));
      folded[i] = static_cast<char>(0xC0 | (upper >> 6));
      folded[i + 1] = static_cast<char>(0x80 | (upper & 0x3F));
      ++i;
    }
  }
}

}  // namespace vexmor
