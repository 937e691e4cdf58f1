/*
 * Table-driven checks of NextTransfer, which turns the way one transfer ended into the next step:
 * finish, go on from the bytes already held, ask for the whole body again, or start over. Each
 * Case builds a TransferEnd from End(), changes a few fields through With(), and names the
 * expected kind. For any kind but Finish, it also gives the expected source index, start offset
 * and try count. The parameterised test reads one row per instance and compares the step
 * NextTransfer returns against that row.
 */
#include "patcher/transfer_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmor {
namespace {

using Kind = TransferStep::Kind;
// Short aliases keep the rows of the case table within a readable width.
constexpr auto kOk = TransferResult::TransferOk;
constexpr auto kFailed = TransferResult::TransferFailed;

// A transfer of a body of 100 bytes from the first of three addresses, changed by each case.
TransferEnd End(TransferResult result, std::int64_t held) {
  // restartAt starts at 0, so a case that needs no address left to restart from must reset it, as
  // ABadBodyFailsWhenEveryAddressSentABadOne does.
  TransferEnd end;
  end.result = result;
  end.held = held;
  end.size = 100;
  end.sources = 3;
  end.restartAt = 0;
  return end;
}

// The defaults (source 0, from 0, tried 1) suit rows that need nothing else; they are compared
// only when the step is not Finish.
struct Case {
  const char* name;
  TransferEnd end;
  Kind kind;
  std::size_t source = 0;
  std::int64_t from = 0;
  std::size_t tried = 1;
};

// Takes end by value, lets the lambda change that copy and returns it, so a row can adjust End's
// defaults inside a constant initializer.
template <typename Change>
TransferEnd With(TransferEnd end, Change change) {
  change(end);
  return end;
}

// Worked example: ABrokenTransferGoesOnAtTheNextAddressFromWhatItHolds fails at source 0 of 3
// holding 40 bytes, and expects GoOn at source 1 from byte 40 with tried 2. From source 2 it wraps
// to 0. With usable {true, false, true}, source 1 is passed over, giving source 2 and tried 3. A
// moveTo of 2 lands there with tried left at 3.
const Case kCases[] = {
    {"AFileThatCannotBeWrittenIsFinished", End(TransferResult::TransferFileError, 0), Kind::Finish},
    {"AServerIgnoringTheRangeIsAskedForTheWholeBodyAgain",
     With(End(TransferResult::TransferRangeIgnored, 40), [](auto& e) { e.source = 1, e.tried = 2; }), Kind::AskWhole,
     1, 0, 2},
    {"AWholeBodyWithItsDigestIsFinished", With(End(kOk, 100), [](auto& e) { e.digestMatches = true; }), Kind::Finish},
    {"ABadBodyOfOneAddressIsBegunAnewAtThePreferredOne",
     With(End(kOk, 100), [](auto& e) { e.digestMatches = false, e.blamed = true, e.restartAt = 2; }), Kind::StartOver,
     2},
    {"ABadBodyIsBegunAnewAgainWhileAnAddressIsLeft",
     With(End(kOk, 100), [](auto& e) { e.digestMatches = false, e.blamed = e.startedOver = true, e.restartAt = 1; }),
     Kind::StartOver, 1},
    {"ABadBodyFailsWhenEveryAddressSentABadOne",
     With(End(kOk, 100), [](auto& e) { e.digestMatches = false, e.blamed = true, e.restartAt.reset(); }),
     Kind::Finish},
    {"AContinuedBodyThatIsNotTheListedOneIsBegunAnewOnce",
     With(End(kOk, 100), [](auto& e) { e.digestMatches = false, e.continued = true; }), Kind::StartOver, 0},
    {"AContinuedBodyBegunAnewAlreadyFails",
     With(End(kOk, 100), [](auto& e) { e.digestMatches = false, e.continued = e.startedOver = true; }), Kind::Finish},
    {"ABadBodyNotBlamedOnItsAddressFails", With(End(kOk, 100), [](auto& e) { e.digestMatches = false; }),
     Kind::Finish},
    {"AllBytesBeforeABreakAreJudgedByTheDigest",
     With(End(kFailed, 100), [](auto& e) { e.digestMatches = true; }), Kind::Finish},
    {"ABrokenTransferGoesOnAtTheNextAddressFromWhatItHolds", End(kFailed, 40), Kind::GoOn, 1, 40, 2},
    {"ABrokenTransferOfTheLastAddressGoesOnAtTheFirst",
     With(End(kFailed, 40), [](auto& e) { e.source = 2; }), Kind::GoOn, 0, 40, 2},
    {"AnAddressThatMayNotBeAskedIsPassedOver",
     With(End(kFailed, 40), [](auto& e) { e.usable = {true, false, true}; }), Kind::GoOn, 2, 40, 3},
    {"AContinuedBodyEveryAddressFailedToContinueIsBegunAnewOnce",
     With(End(kFailed, 40), [](auto& e) { e.tried = 3, e.continued = true, e.restartAt = 1; }), Kind::StartOver, 1},
    {"ABodyEveryAddressFailedFromItsStartFails", With(End(kFailed, 0), [](auto& e) { e.tried = 3; }), Kind::Finish},
    {"ABodyEveryAddressFailedAfterItWasBegunAnewFails",
     With(End(kFailed, 40), [](auto& e) { e.tried = 3, e.continued = e.startedOver = true; }), Kind::Finish},
    {"BytesNotAllWrittenCannotBeContinued",
     With(End(kFailed, 40), [](auto& e) { e.heldIsWritten = false; }), Kind::Finish},
    {"AMovedTransferGoesOnWhereItWasMovedWithoutCountingATry",
     With(End(kFailed, 40), [](auto& e) { e.tried = 3, e.moveTo = 2; }), Kind::GoOn, 2, 40, 3},
};

class TransferPolicy : public ::testing::TestWithParam<Case> {};

// ASSERT_EQ on the kind ends the test on a mismatch, so source, from and tried are compared only
// for a step of the right kind.
TEST_P(TransferPolicy, DecidesTheNextTransfer) {
  const Case& c = GetParam();
  const TransferStep step = NextTransfer(c.end);
  ASSERT_EQ(step.kind, c.kind);
  if (step.kind == Kind::Finish) return;
  EXPECT_EQ(step.source, c.source);
  EXPECT_EQ(step.from, c.from);
  EXPECT_EQ(step.tried, c.tried);
}

// Each case name becomes the instance name, so every row passes or fails on its own; gtest needs
// these names unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransferPolicy, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexmor
