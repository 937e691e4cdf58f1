#pragma once

#include <filesystem>

namespace vexmor::platform {

// From now on, a crash of this process leaves a line in the log at `logPath`: its UTC time, then
// what ended the process. The line is appended (the log is created if missing) and only ever to a
// regular file, never through a link. On Windows a minidump for the developers is written first,
// as "Vexmor-crash-YYYYMMDD-HHMMSS.dmp" in `dumpFolder`, and the line names it.
// Everything the report needs is prepared here: a crashed process may no longer allocate. The
// process still ends as it would have without the report. Only the first call installs anything.
void ReportCrashes(const std::filesystem::path& logPath, const std::filesystem::path& dumpFolder);

}  // namespace vexmor::platform
