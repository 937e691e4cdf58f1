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

// Whether the text is a PEM public key that launchers can verify with (RSA).
bool IsRsaPublicKeyPem(const std::string& pem);

// Whether any of the keys verifies the signature of the document.
bool SignedByAnyOf(std::string_view document, std::string_view signature, const std::vector<std::string>& keys);

}  // namespace vexmor::publish
