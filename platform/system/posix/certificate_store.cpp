#include "platform/system/certificate_store.h"

namespace vexmor::platform {

// libcurl reads the system's authorities from the file or folder it was built with.
bool TransfersNeedSystemStore() { return false; }

}  // namespace vexmor::platform
