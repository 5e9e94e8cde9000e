/*
 * Keeps the program's one lazily loaded libxlsxwriter in a function-local static, so choosing the
 * file and getting the table act on the same object.
 */
#include "platform/xls/xlsxwriter_library.h"

#include "platform/net/lazy_library.h"

namespace xls {

namespace {

net::TLazyLibrary &XlsxWriterLibrary() {
  static net::TLazyLibrary library(XlsxWriterLibraryFile, "Excel写入组件", "无法写出Excel文件",
                                   "libxlsxwriter");
  return library;
}

bool FillXlsxWriter(void *handle, TXlsxWriter &table, std::string &missing) {
// Each name adds "&& Resolve(...)" to the leading true, so the chain ends at the first failure.
#define XLS_XLSXWRITER_FIND(name) &&net::TLazyLibrary::Resolve(handle, #name, table.name, missing)
  return true XLS_XLSXWRITER_FUNCTIONS(XLS_XLSXWRITER_FIND);
#undef XLS_XLSXWRITER_FIND
}

} // namespace

const TXlsxWriter &XlsxWriter() {
  return XlsxWriterLibrary().Get<TXlsxWriter>(&FillXlsxWriter);
}

void UseXlsxWriterLibrary(const std::string &file) {
  XlsxWriterLibrary().Use(file);
}

} // namespace xls
