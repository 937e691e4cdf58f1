#include <gtest/gtest.h>

#include "support/http/transfer_progress.h"

namespace vexmor {
namespace {

using namespace std::chrono_literals;
using Clock = TransferProgress::Clock;

// The counters follow how far the file has come: a byte is counted once, and nothing goes back,
// whether a redirect starts a new body or a transfer continues or starts over what an earlier one
// of the same file got.
TEST(TransferProgress, CountsEachByteOfTheFileOnceAndNeverGoesBack) {
  struct Report {
    std::int64_t received;
    std::int64_t file;
    std::int64_t accumulated;
  };
  struct Case {
    const char* name;
    std::int64_t fileBefore;  // what earlier transfers of the file got
    std::int64_t from;        // where this transfer starts
    std::vector<Report> reports;
  } cases[] = {
      {"a first transfer, redirected midway", 0, 0,
       {{0, 0, 1000}, {100, 100, 1100}, {250, 250, 1250}, {40, 250, 1250}, {300, 300, 1300}, {300, 300, 1300}}},
      {"a transfer continuing from the byte an earlier one ended at", 400, 400,
       {{0, 400, 1000}, {100, 500, 1100}, {600, 1000, 1600}}},
      {"a transfer starting over a file an earlier one got 400 bytes of", 400, 0,
       {{0, 400, 1000}, {300, 400, 1000}, {450, 450, 1050}}},
  };
  const Clock::time_point start{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<std::int64_t> file{c.fileBefore};
    std::atomic<std::int64_t> accumulated{1000};  // what earlier files and transfers added
    TransferProgress progress(nullptr, &file, &accumulated, 60s, start, c.from);
    for (const auto& r : c.reports) {
      EXPECT_TRUE(progress.Report(r.received, start + 1s));
      EXPECT_EQ(file.load(), r.file) << r.received;
      EXPECT_EQ(accumulated.load(), r.accumulated) << r.received;
    }
  }
}

TEST(TransferProgress, AbortsAfterTheStallTimeWithoutGrowth) {
  const Clock::time_point start{};
  TransferProgress progress(nullptr, nullptr, nullptr, 1000ms, start);
  EXPECT_TRUE(progress.Report(0, start + 1000ms)) << "exactly the stall time still passes";
  EXPECT_TRUE(progress.Report(10, start + 1900ms)) << "growth restarts the watch";
  EXPECT_TRUE(progress.Report(10, start + 2900ms));
  EXPECT_FALSE(progress.Report(10, start + 2901ms));
}

TEST(TransferProgress, ALowerCountIsNoGrowthButTheNextIncreaseIs) {
  const Clock::time_point start{};
  TransferProgress progress(nullptr, nullptr, nullptr, 1000ms, start);
  EXPECT_TRUE(progress.Report(10, start + 500ms));
  EXPECT_TRUE(progress.Report(5, start + 1500ms));
  EXPECT_FALSE(progress.Report(5, start + 1501ms));

  TransferProgress regained(nullptr, nullptr, nullptr, 1000ms, start);
  EXPECT_TRUE(regained.Report(10, start + 500ms));
  EXPECT_TRUE(regained.Report(5, start + 1000ms));
  EXPECT_TRUE(regained.Report(10, start + 1501ms)) << "growth from the lower count restarts the watch";
}

TEST(TransferProgress, AbortsOnceTheCancelFlagIsSet) {
  std::atomic<bool> cancel{false};
  const Clock::time_point start{};
  TransferProgress progress(&cancel, nullptr, nullptr, 60s, start);
  EXPECT_TRUE(progress.Report(10, start));
  cancel = true;
  EXPECT_FALSE(progress.Report(20, start));
}

}  // namespace
}  // namespace vexmor
