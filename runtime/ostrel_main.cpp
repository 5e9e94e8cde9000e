// The runtime program. Until the main form exists it opens the task folder
// named on the command line, with its reports calculating, and shows the
// task's workbook at the latest period's first unit. What was typed is
// posted at automatic saving and before the window closes.
#include "calc/forms/formula_side_install.h"
#include "calc/formula_compiler.h"
#include "calc/report_calc.h"
#include "calc/task_eval_context.h"
#include "common/system/settings_files.h"
#include "common/system/system_utils.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/text/qstring_codec.h"
#include "share/api/messenger.h"
#include "share/api/report_file_loader.h"
#include "share/api/report_table.h"
#include "share/api/task.h"
#include "share/api/unit_records.h"
#include "sheet/audit_book.h"
#include "sheet/audit_book_view.h"
#include "sheet/book_model.h"
#include "sheet/book_window.h"
#include "sheet/tax_office_sets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr const char *OstrelCaption = "提示";

class OstrelFormulaSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    QMessageBox::information(nullptr, gbk::ToQString(caption), gbk::ToQString(text));
  }
};

// The open task with what calculates and shows it, freed in the reverse
// order of making.
struct OstrelSession {
  explicit OstrelSession(shareapi::IReportLoader *loader) : task(loader) {}
  shareapi::TTask task;
  xbase::Code4 engine;
  OstrelFormulaSink sink;
  calc::TFormulaCompiler compiler{&sink};
  std::unique_ptr<calc::TTaskReportTables> tables;
  std::unique_ptr<calc::TTaskCalc> calc;
  std::unique_ptr<sheet::TTaskTaxOfficeSets> taxOffices;
  std::unique_ptr<sheet::TBookModel> book;
  std::unique_ptr<sheet::TAuditBook> audits;
};

// A task folder or its task file; the task is opened whole.
void OpenCommandLineTask(shareapi::TTask &task, const char *arg) {
  std::optional<std::string> path = fs::FromCommandLine(arg);
  if (!path)
    throw rtl::Exception(std::string(shareapi::TaskFileMissingText) + arg);
  if (fs::DirectoryExists(*path))
    task.OpenFolder(*path, true);
  else
    task.Open(*path, true);
  task.SelectDataSet(task.DataSetName);
}

// The latest period of the task and its first unit in the unit list.
void ChooseStartUnit(OstrelSession &session) {
  shareapi::TTaskContext &context = session.task.Context();
  if (context.BbqList().Count() == 0)
    context.LoadBbqListFromUnitTable();
  if (context.BbqList().Count() == 0)
    return;
  context.SetBbq(context.BbqList()[context.BbqList().Count() - 1]);
  shareapi::TReport *units = shareapi::FileReportOf(session.task, session.task.UnitReportName);
  shareapi::TReportTable *table = units ? session.tables->TableOf(*units) : nullptr;
  if (!table || !table->IsOpen())
    return;
  shareapi::TRpDataset &t = table->Table();
  t.SetTag(shareapi::MainIndexTag);
  if (!t.Seek(context.CurrentBbq))
    return;
  context.CurrentUnitId = t.GetFieldText(shareapi::UnitIdField);
  context.CurrentBtype = t.GetFieldText(shareapi::BtypeField);
  context.CurrentUpid = t.GetFieldText(shareapi::UpidField);
}

// Minutes of automatic saving by the task option's index.
constexpr std::array<int, 8> AutoSaveMinutes{0, 1, 3, 5, 8, 10, 30, 60};

class OstrelWindow : public QMainWindow {
public:
  sheet::TTaskBook *Book = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override {
    if (Book && !Book->Guarded([this] { Book->Model().PostChanges(false, false); }) &&
        QMessageBox::question(this, gbk::ToQString(OstrelCaption),
                              gbk::ToQString("数据没有全部保存,是否仍然关闭?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    event->accept();
  }
};

} // namespace

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  calcforms::InstallFormulaSide(GetProgramDir());
  OstrelWindow window;
  window.setWindowTitle(QStringLiteral("Ostrel"));
  window.resize(1024, 700);
  calc::InstallCalcReportFactory();
  shareapi::TReportFileLoader loader;
  auto session = std::make_unique<OstrelSession>(&loader);
  QTimer autoSave;
  std::unique_ptr<sheet::TAuditBookView> auditView;
  if (argc > 1) {
    try {
      OpenCommandLineTask(session->task, argv[1]);
      window.setWindowTitle(QStringLiteral("Ostrel - ") +
                            gbk::ToQString(session->task.TaskCaption));
      session->tables = std::make_unique<calc::TTaskReportTables>(session->task, session->engine);
      session->calc =
          std::make_unique<calc::TTaskCalc>(session->task, *session->tables, session->compiler);
      ChooseStartUnit(*session);
      session->taxOffices = std::make_unique<sheet::TTaskTaxOfficeSets>(*session->calc);
      sheet::SetTaxOfficeSets(session->taxOffices.get());
      session->book = std::make_unique<sheet::TBookModel>(session->task, *session->calc);
      session->audits = std::make_unique<sheet::TAuditBook>(*session->book);
      shareapi::Messenger().OnGetTaskBook = [book = session->book.get()] { return book; };
      window.Book = new sheet::TTaskBook(*session->book, &window);
      window.setCentralWidget(window.Book);
      auditView = std::make_unique<sheet::TAuditBookView>(*window.Book, *session->audits);
      window.Book->ShowTask();
      const int index = session->task.Options().AutoSaveInterval;
      if (index > 0 && index < static_cast<int>(AutoSaveMinutes.size())) {
        QObject::connect(&autoSave, &QTimer::timeout, &window, [&window] {
          window.Book->Guarded([&window] { window.Book->Model().AutoSave(); });
        });
        autoSave.start(AutoSaveMinutes[static_cast<std::size_t>(index)] * 60 * 1000);
      }
    } catch (const std::exception &e) {
      QMessageBox::information(nullptr, gbk::ToQString(OstrelCaption), gbk::ToQString(e.what()));
    }
  }
  window.show();
  const int result = app.exec();
  autoSave.stop();
  shareapi::Messenger().OnGetTaskBook = nullptr;
  // The window's sheets go before the reports they show, the task before
  // the loader whose engine its tables use.
  auditView.reset();
  delete window.takeCentralWidget();
  window.Book = nullptr;
  sheet::SetTaxOfficeSets(nullptr);
  session.reset();
  shareapi::SetReportFactory(nullptr);
  // Settings changed during the run go back to system.cfg and option.cfg.
  SaveSettingsFiles();
  return result;
}
