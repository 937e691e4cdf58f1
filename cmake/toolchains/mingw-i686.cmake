# 32-bit Windows, cross-built with mingw-w64: the build that ships.
set(VEXMOR_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Floating point in SSE2 registers, as on x86_64: the x87 unit keeps products in 80 bits, and the
# window geometry's 540 x 1.7777777777777777 then truncates to 959 instead of 960. Every processor
# that runs Windows 8 or later has SSE2.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
