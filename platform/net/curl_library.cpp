/*
 * Gives the process one libcurl function table, filled and initialised on first use through a
 * TLazyLibrary.
 */
#include "platform/net/curl_library.h"

#include "platform/net/lazy_library.h"

namespace net {

namespace {

TLazyLibrary &CurlLibrary() {
  static TLazyLibrary library(CurlLibraryFile, "网络组件", "无法连接服务器", "libcurl");
  return library;
}

bool FillCurl(void *handle, TCurl &table, std::string &missing) {
// Each entry adds && and a lookup after the leading true, so the first name not found ends the
// chain.
#define NET_CURL_FIND(name) &&TLazyLibrary::Resolve(handle, "curl_" #name, table.name, missing)
  if (!(true NET_CURL_FUNCTIONS(NET_CURL_FIND)))
    return false;
#undef NET_CURL_FIND
  table.global_init(CURL_GLOBAL_DEFAULT);
  return true;
}

} // namespace

const TCurl &Curl() {
  return CurlLibrary().Get<TCurl>(&FillCurl);
}

void UseCurlLibrary(const std::string &file) {
  CurlLibrary().Use(file);
}

} // namespace net
