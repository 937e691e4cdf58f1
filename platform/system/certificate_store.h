#pragma once

namespace vexmor::platform {

// Whether HTTPS transfers that have no certificate authority of their own must be told to trust
// the system's certificate store (libcurl's native CA option): true where the TLS library does not
// find the system's trusted authorities by itself.
bool TransfersNeedSystemStore();

}  // namespace vexmor::platform
