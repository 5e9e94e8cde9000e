/*
 * Keeps the program's one lazily loaded libzip in a function-local static, shared by Zip and
 * UseZipLibrary.
 */
#include "platform/xls/zip_library.h"

#include "platform/net/lazy_library.h"

namespace xls {

namespace {

net::TLazyLibrary &ZipLibrary() {
  static net::TLazyLibrary library(ZipLibraryFile, "压缩文件组件", "无法读取Excel文件和压缩包",
                                   "libzip");
  return library;
}

bool FillZip(void *handle, TZip &table, std::string &missing) {
// The "&&" in front joins the lookups into one condition that stops at the first failure.
#define XLS_ZIP_FIND(name) &&net::TLazyLibrary::Resolve(handle, #name, table.name, missing)
  return true XLS_ZIP_FUNCTIONS(XLS_ZIP_FIND);
#undef XLS_ZIP_FIND
}

} // namespace

const TZip &Zip() {
  return ZipLibrary().Get<TZip>(&FillZip);
}

void UseZipLibrary(const std::string &file) {
  ZipLibrary().Use(file);
}

} // namespace xls
