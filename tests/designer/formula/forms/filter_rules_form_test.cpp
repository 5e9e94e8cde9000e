#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/deffiltercondition.h"
#include "designer/model/string_filter.h"
#include "designer/model/task_side_files.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/hub/messenger.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace designer::model::testing {
namespace {

using formula::forms::Tdeffiltercondition;

class FilterRulesFormTest : public ModelTest {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("filter_rules_form_test");
    ModelTest::SetUp();
    ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  }
  void TearDown() override {
    taskmodel::Messenger().SetCellPickHandler(nullptr);
    ModelTest::TearDown();
  }
  // The rules the task's files hold now.
  std::vector<std::string> Rules(int list) {
    TStringFilter filter;
    filter.Task = &task;
    filter.LoadAll();
    return filter.List(list);
  }
  // A click on the information sheet's cell of that grid row and column.
  void Click(int row, int col) {
    taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(&task.InfoSheet()->Report()),
                                             {col - 1, row - 1, 1, 1});
  }
  static QPushButton *Button(QWidget &dialog, const char *caption) {
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString(caption))
        return button;
    return nullptr;
  }
  TRpProject task;
};

// A task without rule files: the equal tab first, every built-in item
// unticked and not editable; "增加" hides the dialog until a title cell of
// the information sheet is clicked, which adds its text ticked and ready
// to be edited; built-in items stay, and OK writes exactly the ticked
// items.
TEST_F(FilterRulesFormTest, TitlesPickedFromTheInformationSheetBecomeEqualRules) {
  Tdeffiltercondition dialog(task);
  dialog.show();
  EXPECT_EQ(dialog.Pages()->currentIndex(), flEqual);
  EXPECT_EQ(dialog.Pages()->tabText(flEqual), gbk::ToQString("相等"));
  for (int i = 0; i < FilterListCount; ++i)
    for (int row = 0; row < dialog.List(i)->count(); ++row)
      EXPECT_EQ(dialog.List(i)->item(row)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(dialog.CaptionEdit()->isEnabled());

  Click(2, 2); // no "增加" yet: a click adds nothing
  dialog.AddExecute();
  EXPECT_FALSE(dialog.isVisible());
  Click(2, 1); // "项目0"
  EXPECT_TRUE(dialog.isVisible());
  QListWidget *equal = dialog.List(flEqual);
  const int added = static_cast<int>(BuiltInFilterRules(flEqual).size());
  ASSERT_EQ(equal->count(), added + 1);
  EXPECT_EQ(equal->currentRow(), added);
  EXPECT_EQ(equal->item(added)->checkState(), Qt::Checked);
  ASSERT_TRUE(dialog.CaptionEdit()->isEnabled());
  EXPECT_EQ(gbk::FromQString(dialog.CaptionEdit()->text()), "项目0");
  dialog.CaptionEdit()->setText(gbk::ToQString("本年累计"));
  QTest::keyClick(dialog.CaptionEdit(), Qt::Key_Return);
  EXPECT_EQ(gbk::FromQString(equal->item(added)->text()), "本年累计");

  dialog.AddExecute();
  Click(2, 2); // a data cell: shown again, nothing added
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(equal->count(), added + 1);
  equal->setCurrentRow(0);
  dialog.DelExecute();
  EXPECT_EQ(equal->count(), added + 1);
  EXPECT_FALSE(dialog.CaptionEdit()->isEnabled());
  equal->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "Tdeffiltercondition"));

  QTest::mouseClick(Button(dialog, "确定"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Rules(flEqual), (std::vector<std::string>{"数字 1、2、3...", "本年累计"}));
  for (int list : {flPrefix, flSuffix, flLeft})
    EXPECT_TRUE(Rules(list).empty());
}

// A new task's rules show ticked; closing the window saves the change,
// "取消" drops it.
TEST_F(FilterRulesFormTest, ClosingSavesAndCancelDrops) {
  WriteDefaultStringFilters(task);
  {
    Tdeffiltercondition dialog(task);
    dialog.show();
    for (int i = 0; i < FilterListCount; ++i)
      for (int row = 0; row < dialog.List(i)->count(); ++row)
        EXPECT_EQ(dialog.List(i)->item(row)->checkState(), Qt::Checked);
    dialog.List(flSuffix)->item(0)->setCheckState(Qt::Unchecked);
    dialog.close();
  }
  EXPECT_EQ(Rules(flSuffix), std::vector<std::string>{"："});
  {
    Tdeffiltercondition dialog(task);
    dialog.show();
    dialog.List(flSuffix)->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(Button(dialog, "取消"), Qt::LeftButton);
  }
  EXPECT_EQ(Rules(flSuffix), std::vector<std::string>{"："});
  EXPECT_EQ(Rules(flEqual), BuiltInFilterRules(flEqual));
}

} // namespace
} // namespace designer::model::testing
