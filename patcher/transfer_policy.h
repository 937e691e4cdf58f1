#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/http/transfer_result.h"

namespace vexmor {

// How one transfer of a file's body ended, and what the download holds after it.
struct TransferEnd {
  TransferResult result = TransferResult::TransferFailed;
  std::int64_t held = 0;  // body bytes the download holds
  std::int64_t size = 0;  // the body's size, as the signed lists give it
  // What it holds is all in its file (false: a large file's last bytes could not be written, so
  // it holds less than its transfers took).
  bool heldIsWritten = true;
  // Of a body that ended whole (an OK transfer, or all bytes before a break): whether it has the
  // listed digest. Not set for a body that is still short.
  std::optional<bool> digestMatches;
  // The addresses that delivered this whole body were found bad by it: the body was theirs alone.
  bool blamed = false;
  bool continued = false;    // the body came by more than one transfer, or was carried over
  bool startedOver = false;  // it was fetched once more from its start already
  std::size_t source = 0;    // the address of the transfer that ended
  std::size_t tried = 1;     // addresses asked for this body in turn, that one included
  std::optional<std::size_t> moveTo;  // the transfer was ended on purpose, to go on at this address
  std::size_t sources = 1;            // addresses there are
  // Where a body begun anew would come from: the preferred address; none when every address
  // delivered a bad body.
  std::optional<std::size_t> restartAt;
  // Per address, whether it may be asked, as the choice tells it; empty: all may.
  std::vector<bool> usable;
};

// What comes after a transfer.
struct TransferStep {
  enum Kind {
    Finish,     // to the finisher: installed, or failed
    GoOn,       // the rest of the body from `source`, from byte `from` on
    StartOver,  // the body anew from `source`: what it held is dropped, once only unless blamed
    AskWhole,   // the body anew from the same address, which sent it whole for a range
  };
  Kind kind = Finish;
  std::size_t source = 0;  // the address of the next transfer
  std::int64_t from = 0;   // the first byte it asks for
  std::size_t tried = 1;   // addresses asked for the body in turn, with that one
};

// The retry and failover rule of a file's transfers:
// - a file that cannot be written is finished (failed);
// - a server ignoring the range asked for is asked for the whole body;
// - a whole body is finished when its digest matches. When it does not, and the body was blamed on
//   its addresses, or came by several transfers and was not begun anew yet, it is begun anew at
//   the preferred address, if there is one; otherwise finished (failed);
// - a short body goes on from the bytes it holds at the next usable address after its own, or at
//   the address it was moved to; once every address was asked, a body that came by several
//   transfers is begun anew once (what it held may be what no address can continue), otherwise
//   finished (failed). What is not all in its file cannot be continued: finished.
// Pure: the caller computes the digest and asks the choice.
TransferStep NextTransfer(const TransferEnd& end);

}  // namespace vexmor
