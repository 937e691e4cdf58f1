# The Windows libraries are static (scripts/windows/build-deps.sh), so their imported targets carry
# the Windows system libraries they call, and libcurl's headers are told it is linked statically.
# FindOpenSSL already adds ws2_32 and crypt32 for a static OpenSSL.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES advapi32 user32)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
# libcurl speaks HTTP/2 through the static nghttp2 built beside it.
find_library(VEXMOR_NGHTTP2 NAMES libnghttp2.a REQUIRED)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
             ${VEXMOR_NGHTTP2} OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB bcrypt crypt32 ws2_32 advapi32)

# System DLLs that are not among the system's known DLLs are looked up in the program's folder
# first when the loader resolves a program's imports, and the launcher runs elevated from a folder
# that users may be able to write. They are delay-loaded instead: loaded at their first call, after
# the program restricted the search to the system folder (platform/system/windows/library_search.cpp).
# Each gets a delay-import library made from its import library's names, under the name the
# targets link it by.
find_program(VEXMOR_DLLTOOL ${VEXMOR_MINGW_ARCH}-w64-mingw32-dlltool REQUIRED)
find_program(VEXMOR_NM ${VEXMOR_MINGW_ARCH}-w64-mingw32-nm REQUIRED)
set(delay_dir ${CMAKE_BINARY_DIR}/delay-load)
file(MAKE_DIRECTORY ${delay_dir})
foreach(dll bcrypt crypt32 gdiplus winhttp)
  find_library(VEXMOR_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
  execute_process(COMMAND ${VEXMOR_NM} -g ${VEXMOR_IMPORT_${dll}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # "__imp_Name" (x86_64) or "__imp__Name@bytes" (i686, whose DLLs export the undecorated name).
  string(REGEX MATCHALL "[0-9a-f]+ I __imp__?[A-Za-z0-9_@]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE "^[0-9a-f]+ I __imp_" "")
  if(VEXMOR_MINGW_ARCH STREQUAL "i686")
    list(TRANSFORM imports REPLACE "^_" "")
    set(kill_at -k)
  else()
    set(kill_at)
  endif()
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  file(WRITE ${delay_dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  set(delay_lib ${delay_dir}/lib${dll}-delay.a)
  execute_process(COMMAND ${VEXMOR_DLLTOOL} ${kill_at} -d ${delay_dir}/${dll}.def -y ${delay_lib} -D ${dll}.dll
                  COMMAND_ERROR_IS_FATAL ANY)
  add_library(${dll} STATIC IMPORTED GLOBAL)
  # delayimp: the helper that loads the DLL at the first call.
  set_target_properties(${dll} PROPERTIES IMPORTED_LOCATION ${delay_lib} INTERFACE_LINK_LIBRARIES delayimp)
endforeach()
