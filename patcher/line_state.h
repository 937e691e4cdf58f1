#pragma once

#include <cstdint>
#include <optional>

namespace vexmor {

// What decides how many files may be in flight at once.
struct LineState {
  bool multiplexing = false;          // the server takes transfers as streams of one connection
  std::int64_t bytesArrived = 0;      // of the phase so far
  double seconds = 0;                 // since the phase began
  std::optional<std::int64_t> limit;  // the player's limit of the download rate, bytes per second
};

}  // namespace vexmor
