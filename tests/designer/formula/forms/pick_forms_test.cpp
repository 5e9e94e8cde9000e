#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/forms/pick_up_rp_cell_form.h"
#include "designer/formula/forms/selcell_form.h"
#include "designer/formula/indicator_refs.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using designer::formula::TDesignCompiler;
using designer::formula::forms::PickCellsDialog;
using designer::formula::forms::PickSheetCell;
using designer::formula::forms::TFormSelcell;
using designer::formula::forms::TPickUpRpCEllForm;

class PickFormsSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// The tools task (tools_task.h) with rows 2..4 in BLK and a calculated
// indicator ZB1 of numbers.
class PickFormsTest : public ::testing::Test {
protected:
  PickFormsTest() {
    testsupport::EnsureApplication("pick_forms_test");
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(3)), &sink, taskmodel::MainDataSetName);
    taskmodel::TCalcItem item;
    item.Name = "ZB1";
    item.Formula = "BLK->B2*2";
    item.Compiled = "N1";
    host->task->CalcItems.push_back(item);
    compiler = std::make_unique<TDesignCompiler>(*host->task, &sink);
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return 0;
        });
  }
  ~PickFormsTest() override {
    designer::common::SetDesignerBoxFunction(nullptr);
    taskmodel::Messenger().SetCellPickHandler(nullptr);
  }

  taskmodel::TReport &Sheet(const char *code) {
    return *taskmodel::FileReportOf(*host->task, code);
  }
  // A click on the cell of that grid row and column (from 1), as the design
  // surface tells it: in the report's positions, which count from 0.
  static void Click(taskmodel::TReport &sheet, int row, int col) {
    taskmodel::Messenger().NotifyCellsPicked(designer::formula::HubSheetOfReport(&sheet),
                                             {col - 1, row - 1, 1, 1});
  }
  static std::string EditText(QLineEdit *edit) { return gbk::FromQString(edit->text()); }
  template <class Form> static Form *Shown() {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *form = dynamic_cast<Form *>(widget); form && form->isVisible())
        return form;
    return nullptr;
  }

  testsupport::TempDir dir;
  PickFormsSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> compiler;
  std::vector<std::string> boxes;
};

// Picks on the sheets build the list: a repeated cell or a one-cell array
// adds nothing new, a block adds its corner names, and a cell of another
// sheet is refused without "O" and on a variable-length sheet even with it.
TEST_F(PickFormsTest, SelcellBuildsTheListFromPicks) {
  TFormSelcell form(*compiler, Sheet("BLK"), "NO", true, "", "排序指标");
  form.show();
  form.CellPicked("B2");
  EXPECT_EQ(EditText(form.Edit()), "B2,");
  form.CellPicked("B2");
  form.CellPicked("C3:c3");
  EXPECT_EQ(EditText(form.Edit()), "B2,C3");
  form.CellPicked("B2:C2"); // B2 is listed already: only C2 follows
  EXPECT_EQ(EditText(form.Edit()), "B2,C3,C2");
  form.CellPicked("DWB->B2");
  EXPECT_EQ(EditText(form.Edit()), "B2,C3,C2");
  // The indicator checks' own message: a character cell is no number.
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_EQ(sink.Messages.back(),
            "\"DWB->B2\"非法!\r" + designer::formula::IndicatorRequirementText("NO", false));
  form.close();

  struct Case {
    const char *sheet, *options;
    bool refused;
  };
  for (const Case c : {Case{"BLK", "N", true}, Case{"MX", "NO", true}, Case{"BLK", "CNO", false}}) {
    boxes.clear();
    TFormSelcell other(*compiler, Sheet(c.sheet), c.options, true, "", "排序指标");
    other.show();
    Click(Sheet("DWB"), 2, 2); // "DWB->B2", through the hub
    EXPECT_EQ(EditText(other.Edit()), c.refused ? "" : "DWB->B2,") << c.sheet << c.options;
    EXPECT_EQ(boxes, c.refused ? std::vector<std::string>{"提示|不能拾取他表表元！"}
                               : std::vector<std::string>{})
        << c.sheet << c.options;
    if (c.refused)
      continue;
    // A name held inside another name is not held: B2 follows DWB->B2.
    Click(Sheet(c.sheet), 2, 2);
    EXPECT_EQ(EditText(other.Edit()), "DWB->B2,B2");
  }
}

// With one cell allowed each pick replaces the last; a typed list of two is
// refused at OK and the dialog stays; Enter then accepts one name, and the
// result loses its trailing comma. Cancelling gives back the initial text.
TEST_F(PickFormsTest, PickCellsDialogTakesOneCellByKeysAndPicks) {
  std::string result;
  QTimer::singleShot(0, [this] {
    TFormSelcell *form = Shown<TFormSelcell>();
    ASSERT_NE(form, nullptr);
    Click(Sheet("BLK"), 2, 2);
    Click(Sheet("BLK"), 3, 3);
    EXPECT_EQ(EditText(form->Edit()), "C3,");
    form->Edit()->clear();
    QTest::keyClicks(form->Edit(), "B2,B3");
    QTest::keyClick(form->Edit(), Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{"提示|不能拾取多个表元！"});
    EXPECT_TRUE(testsupport::SavePicture(*form, "TFormSelcell"));
    form->Edit()->clear();
    QTest::keyClicks(form->Edit(), "D4,");
    QTest::keyClick(form->Edit(), Qt::Key_Return);
  });
  EXPECT_TRUE(PickCellsDialog(*compiler, Sheet("BLK"), "B2", "N", false, "关键字", result));
  EXPECT_EQ(result, "D4");
  EXPECT_EQ(taskmodel::Messenger().OnCellsPicked, nullptr) << "the handler goes back";

  QTimer::singleShot(0, [] {
    TFormSelcell *form = Shown<TFormSelcell>();
    ASSERT_NE(form, nullptr);
    QTest::keyClick(form->Edit(), Qt::Key_Escape);
  });
  EXPECT_FALSE(PickCellsDialog(*compiler, Sheet("BLK"), "B2", "N", false, "关键字", result));
  EXPECT_EQ(result, "B2");
}

// "Z" enables the list of calculated indicators of the types in the set;
// it adds 117 pixels while shown, and a double click adds "%name%".
TEST_F(PickFormsTest, SelcellListsCalculatedIndicators) {
  TFormSelcell plain(*compiler, Sheet("BLK"), "N", true, "", "指标");
  EXPECT_FALSE(plain.CalcItemButton()->isEnabled());
  TFormSelcell other(*compiler, Sheet("BLK"), "CZ", true, "", "指标");
  EXPECT_EQ(other.IndicatorList()->topLevelItemCount(), 0);

  TFormSelcell form(*compiler, Sheet("BLK"), "NZ", true, "B2", "指标");
  form.show();
  ASSERT_TRUE(form.CalcItemButton()->isEnabled());
  ASSERT_EQ(form.IndicatorList()->topLevelItemCount(), 1);
  const int closed = form.height();
  QTest::mouseClick(form.CalcItemButton(), Qt::LeftButton);
  EXPECT_TRUE(form.IndicatorList()->isVisible());
  EXPECT_EQ(form.height() - closed, 117);
  QTreeWidgetItem *item = form.IndicatorList()->topLevelItem(0);
  emit form.IndicatorList()->itemDoubleClicked(item, 0);
  EXPECT_EQ(EditText(form.Edit()), "B2,%ZB1%");
  EXPECT_TRUE(testsupport::SavePicture(form, "TFormSelcell_indicators"));
}

TEST_F(PickFormsTest, PickedCellChecksGiveThePartsMessages) {
  struct Case {
    const char *text, *types, *message;
  };
  const Case cases[] = {
      {"  ", "C", ""},
      {"B2", "", ""},
      {"b3", "NI", ""},
      {"Z99", "", "表元名:Z99不合法!"},
      {"DWB->B2", "", "不能拾取外表表元!"},
      {"A2", "", "必须拾取数据表元!"},
      {"B2", "CD", "表元数据类型不和法,只能是BLK的字符型、日期型表元!"},
      {"B2", "LICD", "表元数据类型不和法,只能是BLK的逻辑型、整型、字符型、日期型表元!"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(designer::formula::CheckPickedCell(Sheet("BLK"), c.text, c.types), c.message)
        << c.text << " " << c.types;
}

// An initial text that fails is shown as an error and left out; a pick
// that passes fills the box, one that fails leaves it; the button accepts
// only a passing text. Escape cancels with the initial text.
TEST_F(PickFormsTest, PickSheetCellTakesOneDataCell) {
  QWidget owner;
  owner.setWindowTitle(gbk::ToQString("报表属性"));
  QPoint position(40, 30);
  std::string result;
  QTimer::singleShot(0, [this] {
    TPickUpRpCEllForm *form = Shown<TPickUpRpCEllForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(gbk::FromQString(form->windowTitle()), "报表属性--拾取报表户名称表元");
    EXPECT_EQ(EditText(form->Edit()), "");
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|表元名:D9不合法!"});
    boxes.clear();
    Click(Sheet("DWB"), 2, 1); // the title "单位名称"
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|必须拾取数据表元!"});
    Click(Sheet("DWB"), 2, 2);
    EXPECT_EQ(EditText(form->Edit()), "B2");
    EXPECT_TRUE(testsupport::SavePicture(*form, "TPickUpRpCEllForm"));
    form->Edit()->setText("Q1");
    boxes.clear();
    QTest::mouseClick(form->AcceptButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes, std::vector<std::string>{"错误|表元名:Q1不合法!"});
    form->Edit()->setText("B2");
    QTest::mouseClick(form->AcceptButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(
      PickSheetCell(Sheet("DWB"), &owner, "D9", "拾取报表户名称表元", "C", position, result));
  EXPECT_EQ(result, "B2");
  EXPECT_EQ(taskmodel::Messenger().OnCellsPicked, nullptr);

  QTimer::singleShot(0, [] {
    TPickUpRpCEllForm *form = Shown<TPickUpRpCEllForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(EditText(form->Edit()), "B2");
    QTest::keyClick(form->Edit(), Qt::Key_Escape);
  });
  EXPECT_FALSE(
      PickSheetCell(Sheet("DWB"), &owner, "B2", "拾取报表户名称表元", "C", position, result));
  EXPECT_EQ(result, "B2");
}

} // namespace
