/*
 * Sets a socket's receive buffer size through Winsock; true only when setsockopt succeeds.
 */
#include "platform/system/socket_buffer.h"

#include <winsock2.h>

namespace vexmor::platform {

bool SetReceiveBuffer(std::uintptr_t socket, int bytes) {
  return setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof(bytes)) == 0;
}

}  // namespace vexmor::platform
