# The Windows libraries are static (scripts/windows/build-deps.sh), so their imported targets carry
# the Windows system libraries they call, and libcurl's headers are told it is linked statically.
# FindOpenSSL already adds ws2_32 and crypt32 for a static OpenSSL.
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES advapi32 user32)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_LINK_LIBRARIES
             OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB bcrypt crypt32 ws2_32 advapi32)
