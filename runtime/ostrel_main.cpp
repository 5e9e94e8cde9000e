// The runtime program. Until the main window exists its frame shows the
// workbook of the task folder named on the command line (TOstrelSession).
#include "common/system/settings_files.h"
#include "platform/rtl/exception.h"
#include "platform/text/qstring_codec.h"
#include "runtime/ostrel_session.h"
#include "share/api/reports/report.h"
#include "share/api/task/task.h"
#include "sheet/book_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>

#include <exception>

namespace {

class OstrelWindow : public QMainWindow {
public:
  runtime::TOstrelSession *Session = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override {
    if (Session && !Session->MayClose()) {
      event->ignore();
      return;
    }
    event->accept();
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  OstrelWindow window;
  window.setWindowTitle(QStringLiteral("Ostrel"));
  window.resize(1024, 700);
  runtime::TOstrelSession session;
  window.Session = &session;
  if (argc > 1) {
    try {
      session.Open(argv[1], &window);
      window.setWindowTitle(QStringLiteral("Ostrel - ") +
                            gbk::ToQString(session.Task().TaskCaption));
      window.setCentralWidget(&session.Window());
    } catch (const std::exception &e) {
      runtime::ShowOstrelMessage(e.what());
    }
  }
  window.show();
  const int result = app.exec();
  // The workbook goes before the frame that shows it.
  window.Session = nullptr;
  session.Close();
  shareapi::SetReportFactory(nullptr);
  // Settings changed during the run go back to system.cfg and option.cfg.
  SaveSettingsFiles();
  return result;
}
