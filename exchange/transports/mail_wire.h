// What every FTP and mail request on libcurl shares: TLS asked for first
// (certificates verified), no signals, and waits bounded by a timeout so a
// dead or stalled server ends the request.
#pragma once

#include <string>

namespace exchange::transports {

// `curl` is a CURL easy handle; `caFile`, when not empty, is the PEM file of
// the authorities to trust in place of the system's.
void SetTlsFirstBoundedOptions(void *curl, long timeoutSeconds, const std::string &caFile);

} // namespace exchange::transports
