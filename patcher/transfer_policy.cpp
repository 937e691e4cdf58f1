/*
 * NextTransfer maps how a transfer ended to the next step: finish, go on, start over, or ask for
 * the whole body.
 */
#include "patcher/transfer_policy.h"

namespace vexmor {
namespace {

TransferStep StartOverAt(std::size_t source) { return {TransferStep::StartOver, source, 0, 1}; }

TransferStep AfterWholeBody(const TransferEnd& end) {
  // digestMatches is set here, and a match finishes the file.
  if (*end.digestMatches) return {};
  if (end.restartAt && (end.blamed || (end.continued && !end.startedOver))) return StartOverAt(*end.restartAt);
  return {};
}

// The next address after the transfer's own that may be asked, and how many were passed over.
std::optional<TransferStep> NextAddress(const TransferEnd& end) {
  // Stops once every address was tried: with 3 sources, source 2 and tried 1, addresses 0 and 1
  // are offered, at tried 2 and 3.
  for (std::size_t step = 1; end.tried + step <= end.sources; ++step) {
    const std::size_t next = (end.source + step) % end.sources;
    if (end.usable.empty() || end.usable[next]) return TransferStep{TransferStep::GoOn, next, end.held, end.tried + step};
  }
  return std::nullopt;
}

}  // namespace

TransferStep NextTransfer(const TransferEnd& end) {
  switch (end.result) {
    case TransferResult::TransferFileError:
      return {};
    case TransferResult::TransferRangeIgnored:
      return {TransferStep::AskWhole, end.source, 0, end.tried};
    case TransferResult::TransferOk:
    case TransferResult::TransferFailed:
      break;
  }
  if (end.digestMatches) return AfterWholeBody(end);
  // A transfer moved on purpose goes on where it was moved, without counting another address
  // tried.
  const std::optional<TransferStep> next = end.moveTo ? TransferStep{TransferStep::GoOn, *end.moveTo, end.held, end.tried}
                                                      : NextAddress(end);
  if (!next) {
    if (end.continued && !end.startedOver && end.restartAt) return StartOverAt(*end.restartAt);
    return {};
  }
  // Checked only after a next address is found, so bytes that were not all written are never
  // continued.
  if (!end.heldIsWritten) return {};
  return *next;
}

}  // namespace vexmor
