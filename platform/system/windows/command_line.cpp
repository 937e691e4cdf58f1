#include "platform/system/windows/command_line.h"

#include "platform/system/windows/wide_text.h"

namespace vexmor::platform {
namespace {

// Backslashes count only before a quote: there each one is doubled, and the quote escaped.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace

std::wstring CommandLineOf(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // The program's name is read up to the next quote, without escapes; a path holds no quote.
  std::wstring line = L"\"" + program.native() + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Utf8ToWide(argument));
  }
  return line;
}

}  // namespace vexmor::platform
