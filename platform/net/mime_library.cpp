/*
 * Gives the process one GMime function table, filled and initialised on first use through a
 * TLazyLibrary.
 */
#include "platform/net/mime_library.h"

#include "platform/net/lazy_library.h"

namespace net {

namespace {

TLazyLibrary &MimeLibrary() {
  static TLazyLibrary library(MimeLibraryFile, "邮件组件", "无法收发邮件", "GMime");
  return library;
}

bool FillMime(void *handle, TMime &table, std::string &missing) {
#define NET_MIME_FIND(name) &&TLazyLibrary::Resolve(handle, #name, table.name, missing)
  if (!(true NET_MIME_FUNCTIONS(NET_MIME_FIND)))
    return false;
#undef NET_MIME_FIND
  // Runs inside Get, under its lock and before the table is stored, so callers get GMime
  // initialised.
  table.g_mime_init();
  return true;
}

} // namespace

const TMime &Mime() {
  return MimeLibrary().Get<TMime>(&FillMime);
}

void UseMimeLibrary(const std::string &file) {
  MimeLibrary().Use(file);
}

} // namespace net
