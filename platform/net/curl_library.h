// libcurl as the program calls it: loaded with dlopen on the first
// connection, never at start, so that starting the program does not map
// libcurl and the TLS, Kerberos, LDAP and SSH libraries under it. Calls go
// through the table Curl() answers, one entry per libcurl function the
// program uses, named without the "curl_" prefix
// (Curl().easy_setopt(handle, CURLOPT_URL, url)).
#pragma once

#include <curl/curl.h>

#include <string>

namespace net {

#define NET_CURL_FUNCTIONS(X)                                                                      \
  X(global_init)                                                                                   \
  X(easy_init)                                                                                     \
  X(easy_setopt)                                                                                   \
  X(easy_perform)                                                                                  \
  X(easy_reset)                                                                                    \
  X(easy_cleanup)                                                                                  \
  X(easy_strerror)                                                                                 \
  X(share_init)                                                                                    \
  X(share_setopt)                                                                                  \
  X(share_cleanup)                                                                                 \
  X(multi_init)                                                                                    \
  X(multi_add_handle)                                                                              \
  X(multi_remove_handle)                                                                           \
  X(multi_perform)                                                                                 \
  X(multi_info_read)                                                                               \
  X(multi_poll)                                                                                    \
  X(multi_cleanup)                                                                                 \
  X(url)                                                                                           \
  X(url_set)                                                                                       \
  X(url_get)                                                                                       \
  X(url_cleanup)                                                                                   \
  X(free)                                                                                          \
  X(slist_append)                                                                                  \
  X(slist_free_all)

struct TCurl {
#define NET_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
  NET_CURL_FUNCTIONS(NET_CURL_ENTRY)
#undef NET_CURL_ENTRY
};

// The library the program loads: the system's libcurl.
inline constexpr const char *CurlLibraryFile = "libcurl.so.4";

// The loaded library, curl_global_init done. Loaded once per file; when it
// is missing or lacks a function, throws rtl::Exception saying so in Chinese
// (again on each call, without trying again).
const TCurl &Curl();

// The file Curl() loads from now on (a name the loader searches for, or a
// path); CurlLibraryFile unless changed.
void UseCurlLibrary(const std::string &file);

} // namespace net
