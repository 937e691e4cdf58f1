/*
 * Sets a socket's SO_RCVBUF size, taking the socket handle as an integer descriptor.
 */
#include "platform/system/socket_buffer.h"

#include <sys/socket.h>

namespace vexmor::platform {

bool SetReceiveBuffer(std::uintptr_t socket, int bytes) {
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

}  // namespace vexmor::platform
