// A game file of 4.5 GiB, past what 32-bit sizes and offsets hold, goes the whole way: published by
// the real publisher, served over HTTPS on loopback, installed, repaired and patched by the engine.
// The file is sparse and almost all zeros, so that it costs little disk and compresses to almost
// nothing; marks written where 32-bit offsets wrap show every byte landing in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "patcher/messages.h"
#include "support/patchinfo/delta_list.h"
#include "tests/faults/fault_fixture.h"
#include "tests/testlib/random_bytes.h"

namespace vexmor::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHuge = "Vexmor/data/huge.pak";
constexpr std::int64_t kHugeSize = std::int64_t{9} << 29;  // 4.5 GiB
// Where a size or an offset cut to 31 or 32 bits goes wrong, and the file's ends.
constexpr std::int64_t kMarks[] = {0, (std::int64_t{1} << 31) - 3, (std::int64_t{1} << 32) - 3,
                                   (std::int64_t{1} << 32) + 70000, kHugeSize - 20};

// Writes bytes at an offset of an existing file.
void WriteAt(const fs::path& file, std::int64_t offset, std::string_view bytes) {
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(offset);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(stream.good()) << file << " at " << offset;
}

// A sparse file of kHugeSize bytes with a mark of `version` at each of kMarks.
void WriteHugeFile(const fs::path& file, const std::string& version) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).close();
  fs::resize_file(file, static_cast<std::uintmax_t>(kHugeSize));
  for (std::int64_t mark : kMarks) WriteAt(file, mark, version + " at " + std::to_string(mark));
}

// Whether two files hold the same bytes, read a block at a time.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  constexpr std::size_t kBlock = 8 << 20;
  const auto x = std::make_unique<char[]>(kBlock);
  const auto y = std::make_unique<char[]>(kBlock);
  while (first && second) {
    first.read(x.get(), kBlock);
    second.read(y.get(), kBlock);
    if (first.gcount() != second.gcount() || std::memcmp(x.get(), y.get(), static_cast<std::size_t>(first.gcount())))
      return false;
  }
  return first.eof() && second.eof();
}

class BigFileTest : public FaultFixture {
 public:
  void SetUp() override {
    FaultFixture::SetUp();
    WriteHugeFile(root / kHuge, "v1");
  }

  std::size_t Fetched(const std::string& part) {
    std::size_t count = 0;
    for (int position : {1, 2, 3}) count += RequestsFor(servers->server(position), part).size();
    return count;
  }
};

TEST_F(BigFileTest, AFileOf4GiBAndMoreIsInstalledRepairedAndPatched) {
  Serve({.gameVersion = 1});
  auto patcher = MakeRecordingPatcher(std::chrono::seconds(30));
  const std::vector<PatchEntry> listed = PublishedEntries(*patcher);
  const auto huge = std::find_if(listed.begin(), listed.end(), [](const PatchEntry& e) { return e.path == kHuge; });
  ASSERT_NE(huge, listed.end());
  EXPECT_EQ(huge->size, kHugeSize);

  // Installed from nothing.
  EXPECT_EQ(AttemptOn(*patcher, 1), PatchStage::Finished);
  EXPECT_EQ(patcher->StatusText(), messages::kAllFilesUpdated);
  EXPECT_TRUE(SameBytes(root / kHuge, Installed(kHuge)));
  EXPECT_GE(patcher->bytesTotal.load(), huge->compressedSize);
  EXPECT_EQ(InstalledVersion(), 1);

  // Repaired: one byte beyond 4 GiB differs, which only a check of the whole file finds.
  WriteAt(Installed(kHuge), (std::int64_t{1} << 32) + 5, "X");
  const std::size_t fetchedBefore = Fetched(std::string(kHuge) + ".gz");
  auto repair = MakeRecordingPatcher(std::chrono::seconds(30));
  repair->repairRequested = true;
  EXPECT_EQ(AttemptOn(*repair, 1), PatchStage::Finished);
  EXPECT_EQ(repair->StatusText(), messages::kAllFilesUpdated);
  EXPECT_TRUE(SameBytes(root / kHuge, Installed(kHuge)));
  EXPECT_GT(Fetched(std::string(kHuge) + ".gz"), fetchedBefore);

  // Patched: release 2 changes the marks and a stretch beyond 4 GiB.
  WriteHugeFile(root / kHuge, "v2");
  WriteAt(root / kHuge, (std::int64_t{1} << 32) + (1 << 20), RandomBytes(1 << 20, 11));
  // Published over release 1, which the servers served: their copies go first.
  servers.reset();
  for (const char* copy : {"server1", "server2", "server3"}) fs::remove_all(dir / "servers" / copy);
  Serve({.gameVersion = 2});
  std::vector<DeltaEntry> deltas;
  ASSERT_EQ(ReadDeltaList(ReadFile(servers->tree(1) / "new_launcher/deltas.txt"), deltas), "");
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].path, kHuge);
  EXPECT_EQ(deltas[0].fromSize, kHugeSize);
  auto update = MakeRecordingPatcher(std::chrono::seconds(30));
  EXPECT_EQ(AttemptOn(*update, 1), PatchStage::Finished);
  EXPECT_EQ(update->StatusText(), messages::kAllFilesUpdated);
  EXPECT_TRUE(SameBytes(root / kHuge, Installed(kHuge)));
  EXPECT_EQ(Fetched(DeltaPatchPath(deltas[0])), 1u);
  EXPECT_EQ(Fetched(std::string(kHuge) + ".gz"), 0u) << "the new servers saw no request for the whole file";
  EXPECT_EQ(InstalledVersion(), 2);
}

}  // namespace
}  // namespace vexmor::test
