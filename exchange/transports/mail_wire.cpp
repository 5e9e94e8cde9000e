#include "exchange/transports/mail_wire.h"

#include <curl/curl.h>

namespace exchange::transports {

void SetTlsFirstBoundedOptions(void *curl, long timeoutSeconds, const std::string &caFile) {
  CURL *h = static_cast<CURL *>(curl);
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
  if (!caFile.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
}

} // namespace exchange::transports
