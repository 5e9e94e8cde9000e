// What every FTP and mail request on libcurl shares: TLS asked for first
// (certificates verified), no signals, and waits bounded by a timeout so a
// dead or stalled server ends the request.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exchange::transports {

// `curl` is a CURL easy handle; `caFile`, when not empty, is the PEM file of
// the authorities to trust in place of the system's.
void SetTlsFirstBoundedOptions(void *curl, long timeoutSeconds, const std::string &caFile);

// A reply line that refuses: an FTP or SMTP code 4xx/5xx, a POP3 "-ERR".
bool IsRefusingReply(std::string_view line);
// The server's goodbye ("221"), which follows a refusal when the client
// gives up, and must not hide it.
bool IsClosingReply(std::string_view line);
// The reply that tells why a request failed: the last one before the
// goodbye when it refuses; empty when the server refused nothing (the line
// broke, a wait ran out), since an earlier reply such as "125 Data
// connection already open" would be a stale reason.
std::string FailingReply(const std::vector<std::string> &replies);

} // namespace exchange::transports
