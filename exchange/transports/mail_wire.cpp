/*
 * Puts the shared libcurl limits on a handle and picks the failure reason from a server's reply
 * lines. FailingReply walks back over goodbyes with IsClosingReply and lets IsRefusingReply judge
 * the line it stops at.
 */
#include "exchange/transports/mail_wire.h"

#include "platform/net/curl_library.h"

namespace exchange::transports {

// No limit covers the whole transfer: a long one may run on while at least one byte per second
// flows.
void SetTlsFirstBoundedOptions(void *curl, long timeoutSeconds, const std::string &caFile) {
  CURL *h = static_cast<CURL *>(curl);
  ::net::Curl().easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  ::net::Curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  ::net::Curl().easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  ::net::Curl().easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeoutSeconds);
  ::net::Curl().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  ::net::Curl().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
  if (!caFile.empty())
    ::net::Curl().easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
}

bool IsRefusingReply(std::string_view line) {
  if (line.starts_with("-ERR"))
    return true;
  return line.size() >= 3 && (line[0] == '4' || line[0] == '5') && line[1] >= '0' &&
         line[1] <= '9' && line[2] >= '0' && line[2] <= '9';
}

bool IsClosingReply(std::string_view line) {
  return line.starts_with("221") && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// For "550 No such user", "221 Bye" the walk skips the 221 and returns the 550 line.
std::string FailingReply(const std::vector<std::string> &replies) {
  auto it = replies.rbegin();
  while (it != replies.rend() && IsClosingReply(*it))
    ++it;
  return it != replies.rend() && IsRefusingReply(*it) ? *it : std::string();
}

} // namespace exchange::transports
