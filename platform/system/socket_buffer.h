#pragma once

#include <cstdint>

namespace vexmor::platform {

// Sets the receive buffer of a socket not yet connected (`socket` is the system's handle of it), so
// that TCP's flow control holds the sender to what the program reads: a smaller buffer advertises a
// smaller window. False when the system refused.
bool SetReceiveBuffer(std::uintptr_t socket, int bytes);

}  // namespace vexmor::platform
