// What a killed or failed run left beside the listed files, on real files.
#include "patcher/scratch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patcher/download_limits.h"
#include "support/patchinfo/delta_list.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

// Builds a listed entry whose marked flag sets needsUpdate, with a compressed size that decides
// whether its ".gz" may be continued.
PatchEntry Listed(std::string path, std::int32_t compressedSize, bool marked) {
  PatchEntry entry;
  entry.path = std::move(path);
  entry.compressedSize = compressedSize;
  entry.needsUpdate = marked;
  return entry;
}

TEST(ClearLeftovers, KeepsOnlyWhatThisAttemptContinuesAndNeverAListedFile) {
  test::TempDir dir;
  const fs::path data = dir / "Vexmor" / "data";
  fs::create_directories(data);
  // A patch as large as the expand threshold, attached below to patched.pak, so its ".zst"
  // download is the one continued.
  const DeltaEntry patch{.patchSize = kExpandWhileDownloadingBytes};
  std::vector<PatchEntry> entries = {
      Listed("Vexmor/data/large.pak", kExpandWhileDownloadingBytes, true),    // its ".gz" is continued
      Listed("Vexmor/data/small.txt", 100, true),                             // fetched into memory
      Listed("Vexmor/data/current.pak", kExpandWhileDownloadingBytes, false),  // nothing to fetch
      Listed("Vexmor/data/patched.pak", kExpandWhileDownloadingBytes, true),  // its patch is continued
      Listed("Vexmor/data/long.pak", kExpandWhileDownloadingBytes, true),     // left longer than it can be
      Listed("Vexmor/data/game.gz", 100, false),                              // a listed file ending in ".gz"
      Listed("Vexmor/data/game", 100, true),
  };
  // With a delta attached, the entry's continued download is its patch, and its ".gz" is no longer
  // kept.
  entries[3].delta = &patch;
  struct Left {
    const char* name;
    std::size_t size;
    bool stays;
  } left[] = {
      {"large.pak.gz", 3000, true},         {"large.pak.vexmor-new", 5000, false}, {"large.pak.gz.kept", 10, false},
      {"small.txt.gz", 50, false},          {"current.pak.gz", 3000, false},       {"current.pak.vexmor-new", 9, false},
      {"patched.pak.zst", 700, true},       {"patched.pak.gz", 700, false},        {"patched.pak.zst.kept", 7, false},
      {"long.pak.gz", static_cast<std::size_t>(kExpandWhileDownloadingBytes) + 1, false},
      {"game.gz", 20, true},                {"unlisted.gz", 20, true},             {"unlisted.vexmor-new", 20, true},
  };
  // Every leftover is created with its given size before clearing. Files are kept only when
  // continued, when listed themselves, or when unlisted, as game.gz and the unlisted ones show.
  for (const auto& file : left) WriteFile(data / file.name, std::string(file.size, 'x'));
  WriteFile(dir / "elsewhere", "not the launcher's");
  // A symlink named like a scratch file points outside the install. It must be removed as a link,
  // leaving its target untouched.
  fs::create_symlink(dir / "elsewhere", data / "game.vexmor-new");

  const std::vector<std::int64_t> kept = ClearLeftovers(platform::Env::Default(), dir.path(), entries);

  // One value per entry, in list order: the kept bytes of its continued download. That gives 3000
  // for large.pak and 700 for patched.pak, and 0 for every other entry.
  EXPECT_EQ(kept, (std::vector<std::int64_t>{3000, 0, 0, 700, 0, 0, 0}));
  for (const auto& file : left) EXPECT_EQ(fs::exists(data / file.name), file.stays) << file.name;
  EXPECT_FALSE(fs::is_symlink(data / "game.vexmor-new"));
  EXPECT_EQ(test::ReadFile(dir / "elsewhere"), "not the launcher's");
}

}  // namespace
}  // namespace vexmor
