# The launcher's version comes from the build, so that an operator's own launcher carries its own
# number without an edit of the sources. It is compiled into the engine (patcher/launcher_version.h),
# the version mark the publisher reads, and on Windows the version resource and the installer.

set(VEXMOR_LAUNCHER_VERSION 153 CACHE STRING "The launcher's version, a version number times 100 (153 is 1.53)")
# At most 65535: Windows keeps a program's and an installer's version in 16-bit parts.
if(NOT VEXMOR_LAUNCHER_VERSION MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$" OR VEXMOR_LAUNCHER_VERSION GREATER 65535)
  message(FATAL_ERROR "VEXMOR_LAUNCHER_VERSION must be a whole number from 1 to 65535, got '${VEXMOR_LAUNCHER_VERSION}'")
endif()
configure_file(${PROJECT_SOURCE_DIR}/patcher/launcher_version.h.in
               ${PROJECT_BINARY_DIR}/generated/patcher/launcher_version.h @ONLY)
