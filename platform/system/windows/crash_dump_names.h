#pragma once

namespace vexmor::platform {

// The crash dumps in the launcher's folder: Vexmor-crash-YYYYMMDD-HHMMSS.dmp
inline constexpr char kDumpNamePrefix[] = "Vexmor-crash-";
inline constexpr wchar_t kDumpNamePattern[] = L"Vexmor-crash-*.dmp";

}  // namespace vexmor::platform
