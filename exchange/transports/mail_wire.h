// What every FTP and mail request on libcurl shares: TLS asked for first
// (certificates verified), no signals, and waits bounded by a timeout so a
// dead or stalled server ends the request.
#pragma once

namespace exchange::transports {

// `curl` is a CURL easy handle.
void SetTlsFirstBoundedOptions(void *curl, long timeoutSeconds);

} // namespace exchange::transports
