# 64-bit Windows, cross-built with mingw-w64: the build whose tests run under wine64.
set(VEXMOR_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
