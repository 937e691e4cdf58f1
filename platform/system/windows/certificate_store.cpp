#include "platform/system/certificate_store.h"

namespace vexmor::platform {

// Windows keeps its trusted authorities in its certificate store, which OpenSSL does not read by
// itself: libcurl is asked to load them from there.
bool TransfersNeedSystemStore() { return true; }

}  // namespace vexmor::platform
