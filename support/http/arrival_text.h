#pragma once

#include <string>

#include "support/http/transfer_settings.h"

namespace vexmor {

// What arrived in place of a document that fails to parse or verify, in words for the launcher's
// log: the status, the Content-Type, the length and the first bytes made printable, and a hint
// when it is an HTML page, which is what a network login page or a filtering proxy sends.
std::string DescribeArrival(long status, const std::string& contentType, const std::string& body);

// The certificate that the server at url (or whatever stands between) shows, its subject and
// issuer, for the log of a transfer that failed because it is not trusted; empty when even a
// second look gets none. That look only completes a handshake, without checking the certificate,
// and sends no request.
std::string DescribeUntrustedCertificate(const std::string& url, const TransferSettings& settings);

}  // namespace vexmor
