// Harbel: its one window; the work arrives with the tool's core.
#include "platform/fs/path.h"
#include "platform/rtl/file_io.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  // Stored paths (backslashes, any letter case, GBK) resolve to the files on disk.
  rtl::SetFileNameMapper(&fs::ToNative);
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Harbel"));
  window.show();
  return app.exec();
}
