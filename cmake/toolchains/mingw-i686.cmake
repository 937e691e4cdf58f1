# 32-bit Windows, cross-built with mingw-w64: the build that ships.
set(VEXMOR_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
