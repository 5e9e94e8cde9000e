// Pellow: converts a history table into the transposed form, in its one
// dialog.
#include "common/system/qt_translations.h"
#include "common/widgets/file_list_dates.h"
#include "platform/fs/path.h"
#include "platform/rtl/file_io.h"
#include "tools/pellow/pellow_form.h"
#include "tools/pellow/pellow_index_order.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  rtl::SetFileNameMapper(&fs::ToNative);
  QApplication app(argc, argv);
  common::system::InstallQtTranslations();
  common::widgets::InstallFileListDates();
  pellow::TForm1 form(pellow::IndexOrders());
  form.show();
  return app.exec();
}
