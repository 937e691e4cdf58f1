#include "platform/system/profile_file.h"

#include <optional>
#include <string>

#include "platform/system/atomic_file.h"
#include "platform/system/profile_text.h"

namespace vexmor::platform {
namespace {

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWholeFile(Env& env, const std::filesystem::path& file, std::string& text) {
  // Opened as for the file check: a pipe in the file's place cannot hang the run, and a folder
  // or a file that cannot be opened is not mistaken for a missing one.
  const CheckedFile checked = env.OpenForChecking(file);
  if (checked.kind == FileKind::Missing) return ReadResult::Missing;
  if (checked.kind != FileKind::Regular) return ReadResult::Failed;
  char buffer[4096];
  for (std::int64_t offset = 0;;) {
    const auto count = checked.file->ReadAt(offset, buffer, sizeof buffer);
    if (!count) return ReadResult::Failed;
    if (*count == 0) return ReadResult::Read;
    text.append(buffer, *count);
    offset += static_cast<std::int64_t>(*count);
  }
}

}  // namespace

std::int32_t GetProfileInt(Env& env, const std::filesystem::path& file, std::string_view section,
                           std::string_view key, std::int32_t defaultValue) {
  std::string text;
  if (ReadWholeFile(env, file, text) != ReadResult::Read) return defaultValue;
  const std::optional<std::string> value = FindProfileValue(text, section, key);
  return value ? ProfileValueToInt(*value) : defaultValue;
}

bool WriteProfileString(Env& env, const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string text;
  // A file that exists but cannot be read must not be replaced by one holding only this key.
  if (ReadWholeFile(env, file, text) == ReadResult::Failed) return false;
  const std::optional<std::string> edited = SetProfileValue(text, section, key, value);
  if (!edited) return false;
  AtomicFileWriter writer(env, file);
  return writer.Write(edited->data(), edited->size()) && writer.Commit();
}

}  // namespace vexmor::platform
