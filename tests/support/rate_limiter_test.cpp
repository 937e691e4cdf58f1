/*
 * Checks RateLimiter, whose Reserve returns how long a piece of bytes must wait at a fixed byte
 * rate, letting up to a burst pass at once. It also checks RateTurn, which admits a transfer's
 * piece once its reserved time has come. Times are offsets from a fixed start, so every wait is
 * exact arithmetic.
 */
#include "support/http/rate_limiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vexmor {
namespace {

using std::chrono::milliseconds;

// One Reserve call: its time after start, its byte count and the wait it must return.
struct Piece {
  int atMs;
  std::int64_t bytes;
  int expectedWaitMs;
};

struct RateCase {
  const char* name;
  std::vector<Piece> pieces;
};

class RateLimiterArithmetic : public ::testing::TestWithParam<RateCase> {};

// At 1000 bytes a second a byte costs a millisecond, and the bucket holds 250 bytes.
TEST_P(RateLimiterArithmetic, WaitsFollowTheRateAndTheBurst) {
  // A fixed time point rather than the clock's current time makes each wait depend only on the
  // offsets in the case.
  const RateLimiter::Clock::time_point start{std::chrono::hours(1)};
  RateLimiter limiter(1000, start);
  for (const auto& piece : GetParam().pieces) {
    const auto wait = limiter.Reserve(piece.bytes, start + milliseconds(piece.atMs));
    EXPECT_EQ(wait, milliseconds(piece.expectedWaitMs)) << piece.bytes << " bytes at " << piece.atMs << " ms";
  }
}

// Tracing AStreamAboveTheRate: 200 bytes at 0 ms leave 50 in the bucket. At 100 ms, 50 + 100
// refilled = 150, so 200 bytes wait 50 ms. At 200 ms the debt of 50 plus 200 bytes against 100
// refilled leaves a 150 ms wait.
const RateCase kRateCases[] = {
    {"AFullBucketPassesABurstAtOnce", {{0, 250, 0}}},
    {"BeyondTheBurstWaitsAtTheRate", {{0, 250, 0}, {0, 100, 100}}},
    {"APieceLargerThanTheBucketWaitsForItsExcess", {{0, 1000, 750}}},
    {"PiecesAskedForAtOnceWaitInTurn", {{0, 250, 0}, {0, 250, 250}, {0, 250, 500}}},
    {"AWaitServedCountsAsPaid", {{0, 500, 250}, {250, 250, 250}}},
    {"TimeRefillsTheBucket", {{0, 500, 250}, {1000, 250, 0}}},
    {"IdleTimeRefillsNoMoreThanTheBurst", {{10000, 250, 0}, {10000, 250, 250}}},
    {"ASteadyStreamAtTheRateNeverWaits", {{0, 100, 0}, {100, 100, 0}, {200, 100, 0}, {300, 100, 0}, {400, 100, 0}}},
    {"AStreamAboveTheRateFallsBehindByItsExcess", {{0, 200, 0}, {100, 200, 50}, {200, 200, 150}}},
    {"NothingCostsNothing", {{0, 0, 0}, {0, 250, 0}, {0, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Pieces, RateLimiterArithmetic, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// libcurl offers a held-back piece again when the transfer goes on, at times with more behind it.
TEST(RateTurn, APieceOfferedAgainIsPaidOnceAndOnlyWhatIsNewIsPaidOnTop) {
  const RateLimiter::Clock::time_point start{std::chrono::hours(1)};
  RateLimiter limiter(1000, start);  // 250 bytes pass at once
  RateTurn turn(limiter);
  EXPECT_FALSE(turn.Admit(1000, start));
  EXPECT_EQ(turn.Due(), start + milliseconds(750));
  EXPECT_FALSE(turn.Admit(1000, start + milliseconds(500))) << "not yet its turn";
  EXPECT_EQ(turn.Due(), start + milliseconds(750)) << "asking again costs nothing";
  // The first 1000 bytes were reserved already, so only the 500 new ones are paid, moving the due
  // time from 750 ms to 1250 ms.
  EXPECT_FALSE(turn.Admit(1500, start + milliseconds(750))) << "500 more bytes came with it";
  EXPECT_EQ(turn.Due(), start + milliseconds(1250));
  EXPECT_TRUE(turn.Admit(1500, start + milliseconds(1250)));

  // Another transfer of the same limiter pays after exactly the 1500 bytes above.
  RateTurn other(limiter);
  // Both turns share the limiter: 1500 bytes from start keep it busy to 1250 ms, so 100 more are
  // due 100 ms later.
  EXPECT_FALSE(other.Admit(100, start + milliseconds(1250)));
  EXPECT_EQ(other.Due(), start + milliseconds(1350));
  // A turn already admitted lets an offer with no new bytes through at once.
  EXPECT_TRUE(turn.Admit(0, start + milliseconds(1250)));
}

}  // namespace
}  // namespace vexmor
