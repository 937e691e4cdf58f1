// Carrying a killed run's partial download over into a file of the launcher's own.
#include "patcher/continued_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/testlib/random_bytes.h"
#include "tests/testlib/temp_dir.h"

namespace vexmor {
namespace {

namespace fs = std::filesystem;

class ContinuedDownloadTest : public testing::Test {
 protected:
  platform::Env& env_ = platform::Env::Default();
  test::TempDir dir_;
  fs::path path_ = dir_ / "world.pak.gz";
  std::string left_ = test::RandomBytes(std::size_t{3} << 20, 7);  // three blocks of the copy
};

TEST_F(ContinuedDownloadTest, CarriesTheEarlierBytesOverAndShowsThemInOrder) {
  test::WriteFile(path_, left_);
  std::string observed;
  ContinuedDownload download = CreateContinuedDownload(
      env_, path_, 4 << 20, [&](const char* data, std::size_t size) { observed.append(data, size); });
  ASSERT_TRUE(download.file);
  EXPECT_EQ(download.kept, static_cast<std::int64_t>(left_.size()));
  EXPECT_EQ(observed, left_);
  download.file.reset();
  EXPECT_EQ(test::ReadFile(path_), left_);
  EXPECT_FALSE(fs::exists(path_.string() + ".kept"));
}

// The copy of a large download may take long: a cancel stops it after the block in hand, and the
// earlier bytes are back at their name for the next run, nothing lost and nothing left aside.
TEST_F(ContinuedDownloadTest, ACancelStopsTheCopyBetweenBlocksAndPutsTheEarlierBytesBack) {
  test::WriteFile(path_, left_);
  std::atomic<bool> cancel{false};
  std::size_t blocks = 0;
  ContinuedDownload download = CreateContinuedDownload(
      env_, path_, 4 << 20,
      [&](const char*, std::size_t) {
        ++blocks;
        cancel = true;
      },
      &cancel);
  EXPECT_TRUE(download.cancelled);
  EXPECT_FALSE(download.file);
  EXPECT_EQ(blocks, 1u);
  EXPECT_EQ(test::ReadFile(path_), left_);
  EXPECT_FALSE(fs::exists(path_.string() + ".kept"));
}

}  // namespace
}  // namespace vexmor
