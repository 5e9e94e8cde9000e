// The runtime program: reads its command line (runtime/start_options.h),
// hands a task that another copy already has open over to that copy, and
// otherwise shows the splash and its frame. Until the main window exists
// the frame shows the workbook of the task asked for (TOstrelSession) and
// answers the other running copies (TInstanceServer).
#include "common/system/settings_files.h"
#include "common/widgets/widget_helpers.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/text/codec.h"
#include "platform/text/qstring_codec.h"
#include "runtime/help_key.h"
#include "runtime/instance_protocol.h"
#include "runtime/missing_parts.h"
#include "runtime/ostrel_session.h"
#include "runtime/splash_window.h"
#include "runtime/start_options.h"
#include "runtime/unit_locate.h"
#include "share/api/reports/report.h"
#include "share/api/task/task.h"
#include "sheet/book_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

class OstrelWindow : public QMainWindow, public runtime::IInstanceHost {
public:
  runtime::TOstrelSession *Session = nullptr;

  OstrelWindow() { setAcceptDrops(true); }

  // Opens a task folder or task file given as a system path; a failure is
  // shown and leaves no task open.
  void OpenTaskPath(const std::string &path) {
    try {
      Session->Open(fs::ToNative(path), this);
      setWindowTitle(
          gbk::ToQString(runtime::ProgramCaption() + " - " + Session->Task().TaskCaption));
      setCentralWidget(&Session->Window());
    } catch (const std::exception &e) {
      runtime::ShowOstrelMessage(e.what());
    }
  }

  std::string ActiveTaskFile() const override {
    return Session->IsOpen() ? Session->Task().TaskFile : std::string();
  }
  void Close() override { close(); }
  void CloseSystem() override { close(); }
  void Locate(const runtime::TAppParam &request) override {
    if (!runtime::IsSameTaskFolder(ActiveTaskFile(), request.TaskPath))
      OpenTaskPath(request.TaskPath);
    if (Session->IsOpen() && !request.Bbq.empty())
      runtime::LocateUnit(*Session, request.Bbq, request.Bbh, request.Btype);
    raise();
    activateWindow();
  }
  void OpenTask(const std::string &taskFile) override { OpenTaskPath(taskFile); }
  void LoadTaskPackage(const std::string &) override {
    runtime::ShowOstrelMessage(
        runtime::MissingPartText(runtime::TaskPackageFeature, runtime::ExchangePart));
  }
  void RestoreTaskBackup(const std::string &) override {
    runtime::ShowOstrelMessage(
        runtime::MissingPartText(runtime::TaskRestoreFeature, runtime::ExchangePart));
  }
  bool MayCloseTask() override { return Session->MayClose(); }
  bool Confirm(const std::string &question) override {
    return ShowMessageBox(question, runtime::OstrelCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }

protected:
  void closeEvent(QCloseEvent *event) override {
    if (Session && !Session->MayClose()) {
      event->ignore();
      return;
    }
    event->accept();
  }
  void dragEnterEvent(QDragEnterEvent *event) override {
    if (event->mimeData()->hasUrls())
      event->acceptProposedAction();
  }
  void dropEvent(QDropEvent *event) override {
    std::vector<std::string> paths;
    for (const QUrl &url : event->mimeData()->urls())
      paths.push_back(fs::FromNative(url.toLocalFile().toStdString()));
    runtime::OpenDroppedFiles(paths, *this);
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  runtime::PrepareProgram();
  const runtime::TStartOptions options =
      runtime::ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (options.Kind == runtime::TStartKind::PackageTest) {
    runtime::InstallProgramHooks();
    try {
      runtime::TestLoadTaskPackage(options.TestPackage, options.TestTarget);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "%s\n", gbk::ToUtf8(e.what()).c_str());
      return 1;
    }
    return 0;
  }
  // The task is open in another copy already: that copy shows the place.
  if (options.Kind == runtime::TStartKind::TaskFolder &&
      runtime::HandOverToRunningCopy(options.Request))
    return 0;

  runtime::TFmabout *splash = nullptr;
  if (options.ShowsSplash()) {
    splash = new runtime::TFmabout;
    if (splash->HasPicture())
      splash->show();
    else {
      delete splash;
      splash = nullptr;
    }
  }
  runtime::THelpKeyFilter helpKey([] {
    runtime::ShowOstrelMessage(
        runtime::MissingPartText(runtime::HelpFileFeature, runtime::MainWindowPart));
  });
  app.installEventFilter(&helpKey);
  runtime::ApplyProgramIcon();
  OstrelWindow window;
  window.setWindowTitle(gbk::ToQString(runtime::ProgramCaption()));
  window.resize(1024, 700);
  runtime::TOstrelSession session;
  window.Session = &session;
  std::unique_ptr<runtime::TInstanceServer> server;
  try {
    server = std::make_unique<runtime::TInstanceServer>(window);
  } catch (const std::exception &) {
    // Without its channel this copy still works; other copies do not see it.
  }
  if (options.Kind == runtime::TStartKind::TaskFolder)
    window.Locate(options.Request);
  window.show();
  if (options.Kind == runtime::TStartKind::TaskPackage)
    QTimer::singleShot(0, &window, [&] { window.LoadTaskPackage(options.Request.TaskPath); });
  if (splash)
    splash->StartTimer();
  const int result = app.exec();
  server.reset();
  // The workbook goes before the frame that shows it.
  window.Session = nullptr;
  session.Close();
  shareapi::SetReportFactory(nullptr);
  // Settings changed during the run go back to system.cfg and option.cfg.
  SaveSettingsFiles();
  return result;
}
