#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/formula/cross_task_fetch.h"
#include "designer/formula/forms/cross_task_fetch_form.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/local_channel.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using namespace designer::formula;
using designer::formula::forms::Tselecttaskcell;

class FetchFormSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// The dialog over BLK's B2..B4 with a related task "ZJ" in a folder of its
// own and this task; the test process listens on the caller's channel as
// the frame does, and the picker is the stand-in child program.
class CrossTaskFormTest : public ::testing::Test {
protected:
  CrossTaskFormTest() {
    testsupport::EnsureApplication("cross_task_fetch_form_test");
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(4)), &sink, taskmodel::MainDataSetName);
    compiler = std::make_unique<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.push_back(std::string(text));
          return answer;
        });
    channel = std::make_unique<win::TLocalChannel>("brannick", [this](const std::string &text) {
      if (listener)
        listener(text);
      return std::string();
    });
  }
  ~CrossTaskFormTest() override { designer::common::SetDesignerBoxFunction(nullptr); }

  std::unique_ptr<Tselecttaskcell> Dialog() {
    std::vector<taskmodel::TMainCell *> cells;
    for (int row = 1; row <= 3; ++row)
      cells.push_back(sheet->CoveringMainCellAt(row, 1));
    std::vector<TFetchTaskRow> tasks = {
        {"增值税", "ZJ", "G1", fs::FromNative(dir.file("zj")) + "\\"},
        {OwnTaskRowName, "", "", ownFolder}};
    auto dialog = std::make_unique<Tselecttaskcell>(*compiler, *sheet, std::move(tasks),
                                                    FetchCellRows(*compiler, *sheet, cells),
                                                    ownFolder, "单位代码");
    dialog->PickerProgram = PICK_CHILD_PROGRAM;
    dialog->Listen = [this](std::function<void(const std::string &)> take) {
      listener = std::move(take);
    };
    return dialog;
  }
  static void Pump(const std::function<bool()> &until) {
    for (int i = 0; i < 500 && !until(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
  }
  static std::string Ref(Tselecttaskcell &dialog, int row) {
    return gbk::FromQString(dialog.CellList->topLevelItem(row)->text(1));
  }

  testsupport::TempDir dir;
  FetchFormSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> compiler;
  taskmodel::TReport *sheet = nullptr;
  std::unique_ptr<win::TLocalChannel> channel;
  std::function<void(const std::string &)> listener;
  std::vector<std::string> boxes;
  int answer = lib::IDNO;
  std::string ownFolder = "C:\\own\\";
};

// A real picker: its ready text connects (a pick before it and one of
// another run are ignored), a block fills rows from the selected one and
// stops at the last; "返回" closes the picker; OK stores the TC formulas.
TEST_F(CrossTaskFormTest, APickerProcessFillsTheRowsAndIsClosed) {
  qputenv("PICK_TEXTS", "R01->C5:C6:C7");
  std::unique_ptr<Tselecttaskcell> dialog = Dialog();
  dialog->show();
  dialog->TaskList->setCurrentItem(dialog->TaskList->topLevelItem(0));
  dialog->CellList->setCurrentItem(dialog->CellList->topLevelItem(1));
  dialog->StartDefining();
  qunsetenv("PICK_TEXTS");
  ASSERT_TRUE(dialog->Connected()) << (boxes.empty() ? "" : boxes.back());
  EXPECT_TRUE(dialog->Defining());
  EXPECT_FALSE(dialog->TaskList->isVisible());
  Pump([&] { return Ref(*dialog, 2) == "ZJ:R01:C6"; });
  EXPECT_EQ(Ref(*dialog, 0), "");
  EXPECT_EQ(Ref(*dialog, 1), "ZJ:R01:C5");
  EXPECT_EQ(Ref(*dialog, 2), "ZJ:R01:C6"); // C7: the block stopped at the last row
  testsupport::SavePicture(*dialog, "cross_task_fetch");
  EXPECT_TRUE(boxes.empty());

  QPushButton *back = dialog->ReturnButton;
  ASSERT_TRUE(back->isVisible());
  back->click();
  EXPECT_FALSE(dialog->Defining());
  EXPECT_TRUE(dialog->TaskList->isVisible());
  ASSERT_TRUE(dialog->Picker()->waitForFinished(10000));
  EXPECT_EQ(dialog->Picker()->exitCode(), 0); // told "close", not timed out

  dialog->accept();
  EXPECT_EQ(sheet->DataCellByRef("B2")->FormulaZz, "");
  EXPECT_EQ(sheet->DataCellByRef("B3")->FormulaZz, "TC(\"ZJ:R01:C5\",\"\",\"\")");
  EXPECT_EQ(sheet->DataCellByRef("B4")->FormulaZz, "TC(\"ZJ:R01:C6\",\"\",\"\")");
}

// The picker must answer in time: a silent one ends the wait with "打开任务
// 失败!" and the dialog back to choosing. No task chosen, or this task
// refused at the question, starts nothing.
TEST_F(CrossTaskFormTest, ChoosingAndAPickerThatNeverAnswers) {
  std::unique_ptr<Tselecttaskcell> dialog = Dialog();
  dialog->show();
  dialog->TaskList->setCurrentItem(nullptr);
  dialog->StartDefining();
  EXPECT_EQ(boxes, std::vector<std::string>{ChooseTaskFirstText});
  dialog->TaskList->setCurrentItem(dialog->TaskList->topLevelItem(1));
  dialog->StartDefining();
  EXPECT_EQ(boxes.back(), OwnTaskQuestionText);
  EXPECT_FALSE(dialog->Defining());

  boxes.clear();
  qputenv("PICK_SILENT", "1");
  dialog->WaitMs = 1500;
  dialog->TaskList->setCurrentItem(dialog->TaskList->topLevelItem(0));
  dialog->StartDefining();
  qunsetenv("PICK_SILENT");
  EXPECT_EQ(boxes, std::vector<std::string>{OpenTaskFailedText});
  EXPECT_FALSE(dialog->Defining());
  EXPECT_FALSE(dialog->Connected());
  EXPECT_TRUE(dialog->TaskList->isEnabled());
}

// Delete clears the current row's fetch; the unit button fills its column
// from the value asked, starting from the first row's.
TEST_F(CrossTaskFormTest, RowsAreClearedAndFilled) {
  std::unique_ptr<Tselecttaskcell> dialog = Dialog();
  dialog->show();
  std::string refused;
  AcceptPicked(dialog->Rows(), 0, "ZJ", "R01->C5:C6", refused);
  dialog->Rows()[0].Unit = "0100";
  dialog->CellList->setCurrentItem(dialog->CellList->topLevelItem(0));
  dialog->CellList->setFocus();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(dialog->CellList, &del);
  EXPECT_EQ(dialog->Rows()[0].ReferenceText(), "");
  EXPECT_EQ(dialog->Rows()[0].Unit, "");
  EXPECT_EQ(dialog->Rows()[1].ReferenceText(), "ZJ:R01:C6");

  std::string started;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &ask) {
    auto &input = dynamic_cast<QInputDialog &>(ask);
    started = gbk::FromQString(input.textValue());
    input.setTextValue(QStringLiteral("0102"));
    input.accept();
  });
  dialog->FillColumn(false);
  EXPECT_EQ(started, "");
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(dialog->Rows()[static_cast<std::size_t>(row)].Unit, "0102");
    EXPECT_EQ(gbk::FromQString(dialog->CellList->topLevelItem(row)->text(3)), "0102");
  }
  EXPECT_EQ(dialog->Rows()[1].BuildFormula(), "TC(\"ZJ:R01:C6\",\"\",\"0102\")");
}

} // namespace
