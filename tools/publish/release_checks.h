#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmor::publish {

// What launchers would refuse in a release document, and in how it names the checksum list served
// beside it, both found signed (no list: one that could not be read or verified, already reported): one line
// each, empty when nothing. `now` decides the expiry.
std::vector<std::string> ReleaseDocumentProblems(std::string_view release, std::optional<std::string_view> list,
                                                 std::chrono::system_clock::time_point now);

// The PEM RSA public keys in the given files, as launchers verify with them; nullopt, with the
// reason on stderr under the command's name, when a file is unreadable or holds no such key.
std::optional<std::vector<std::string>> ReadPublicKeys(const std::vector<std::string>& files, const char* command);

// Whether any of the keys verifies the signature of the document.
bool SignedByAnyOf(std::string_view document, std::string_view signature, const std::vector<std::string>& keys);

}  // namespace vexmor::publish
