#include "platform/system/profile_file.h"

#include <mutex>
#include <optional>
#include <string>

#include "platform/system/atomic_file.h"
#include "platform/system/profile_text.h"

namespace vexmor::platform {
namespace {

// A settings file is a few lines; anything larger is not one the launcher wrote.
constexpr std::int64_t kMaxProfileBytes = 64 * 1024;

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWholeFile(Env& env, const std::filesystem::path& file, std::string& text) {
  // Only a regular file of a plausible size counts: a link (to another file, or to a device
  // without end), a pipe (that would hang the run) or a huge file is treated as no file at all,
  // and writing puts a file of the launcher's own in its place. A file that cannot be opened is
  // not mistaken for a missing one: it must not be replaced by one holding a single key.
  const CheckedFile checked = env.OpenOwnFile(file);
  if (checked.kind == FileKind::CannotOpen || checked.kind == FileKind::Unknown) return ReadResult::Failed;
  if (checked.kind != FileKind::Regular || checked.size > kMaxProfileBytes) return ReadResult::Missing;
  char buffer[4096];
  for (std::int64_t offset = 0;;) {
    const auto count = checked.file->ReadAt(offset, buffer, sizeof buffer);
    if (!count) return ReadResult::Failed;
    if (*count == 0) return ReadResult::Read;
    // Grown since its size was taken: no more is read than the cap allows.
    if (text.size() + *count > static_cast<std::size_t>(kMaxProfileBytes)) return ReadResult::Missing;
    text.append(buffer, *count);
    offset += static_cast<std::int64_t>(*count);
  }
}

}  // namespace

std::int32_t ReadProfileInt(Env& env, const std::filesystem::path& file, std::string_view section,
                            std::string_view key, std::int32_t defaultValue) {
  std::string text;
  if (ReadWholeFile(env, file, text) != ReadResult::Read) return defaultValue;
  const std::optional<std::string> value = FindProfileValue(text, section, key);
  return value ? ProfileValueToInt(*value) : defaultValue;
}

std::string ReadProfileString(Env& env, const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  std::string text;
  if (ReadWholeFile(env, file, text) != ReadResult::Read) return std::string(defaultValue);
  return FindProfileValue(text, section, key).value_or(std::string(defaultValue));
}

bool WriteProfileValue(Env& env, const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view value) {
  const ProfileValue values[] = {{key, value}};
  return WriteProfileValues(env, file, section, values);
}

bool WriteProfileValues(Env& env, const std::filesystem::path& file, std::string_view section,
                        std::span<const ProfileValue> values) {
  // One writer at a time in this process: each file is written through the one temporary name of
  // its target, and a second writer's read must see the first one's key, not lose it.
  static std::mutex writing;
  const std::lock_guard lock(writing);
  std::string text;
  // A file that exists but cannot be read must not be replaced by one holding only these keys.
  if (ReadWholeFile(env, file, text) == ReadResult::Failed) return false;
  for (const ProfileValue& value : values) {
    std::optional<std::string> edited = SetProfileValue(text, section, value.key, value.value);
    if (!edited) return false;
    text = std::move(*edited);
  }
  AtomicFileWriter writer(env, file);
  // Durably: the version record vouches for the files installed, and must never reach the disk in
  // a state that a power loss could tear.
  return writer.Write(text.data(), text.size()) && writer.CommitDurably();
}

}  // namespace vexmor::platform
