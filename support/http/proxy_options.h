#pragma once

#include <string>

#include "support/http/transfer_settings.h"

namespace vexmor {

// The proxy the environment names for HTTPS as libcurl reads it (https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY, the first that is set and not empty); empty when none.
std::string EnvironmentProxy();

// Which proxy the transfers of these settings go through (SetProxyOptions) and where it comes from,
// for the log. Never names a proxy's credentials.
std::string DescribeProxy(const TransferSettings& settings);

}  // namespace vexmor
