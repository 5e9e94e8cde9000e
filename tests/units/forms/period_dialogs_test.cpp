// The period tree, the period choice and the add-period dialog, run
// offscreen with scripted answers.
#include "units/forms/periods/period_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "common/widgets/tree_nodes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "units/forms/periods/period_tree.h"

namespace units {
namespace {

rtl::TStringList PeriodCodes(std::initializer_list<const char *> codes) {
  rtl::TStringList list;
  for (const char *code : codes)
    list.Add(code);
  return list;
}

// "caption=code" of every node under the node, depth-first, children in
// brackets; a node without a period shows no "=".
std::string PeriodTreeShape(const QTreeWidgetItem *node) {
  std::string out;
  for (int i = 0; i < node->childCount(); ++i) {
    const QTreeWidgetItem *child = node->child(i);
    out += gbk::FromQString(child->text(0));
    // Grouping nodes, such as 01月 above its half-months, carry no period and give null here.
    if (units::forms::TBBQinfor *info = units::forms::NodeBbqInfor(child))
      out += "=" + info->Bbq;
    if (child->childCount() > 0)
      out += "[" + PeriodTreeShape(child) + "]";
    // Closes every child, the last one too, so a group with one half-month reads
    // "02月[上半月=20230201;];".
    out += ";";
  }
  return out;
}

void PressPeriodBox(QDialog &box, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(box).button(button)->click();
}

// Finds a button by its exact caption. When none matches, the failure is recorded and the result
// is null.
QPushButton *PeriodButton(QDialog &dialog, const char *text) {
  for (QPushButton *button : dialog.findChildren<QPushButton *>())
    if (button->text() == gbk::ToQString(text))
      return button;
  ADD_FAILURE() << "no button";
  return nullptr;
}

// The task is fresh for each test and no folder is opened; the tests set only the period kind and
// list they need.
class PeriodDialogs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("units_tests"); }
  taskmodel::TTask task;
};

TEST_F(PeriodDialogs, TheTreeGroupsCodesUnderTheirYear) {
  struct Case {
    int kind;
    std::initializer_list<const char *> codes;
    const char *shape;
  } cases[] = {
      {taskmodel::Pro_Type_month, {"202301--", "202302--"}, "01月=202301--;02月=202302--;"},
      {taskmodel::Pro_Type_HalfMonth,
       {"20230101", "20230102", "20230201", "20230102"},
       "01月[上半月=20230101;下半月=20230102;];02月[上半月=20230201;];"},
      {taskmodel::Pro_Type_year, {"2023----", "2023----"}, "=2023----;"},
      {taskmodel::Pro_Type_quarter,
       {"202302--", "202304--"},
       "第02季度=202302--;第04季度=202304--;"},
  };
  // The digits after the year are read by kind: 202302-- is 02月 for months but 第02季度 for quarters.
  // A repeated code makes one node, as 20230102 does, and a yearly code gives a node with an empty
  // caption, hence "=2023----".
  for (const Case &c : cases) {
    QTreeWidget tree;
    QTreeWidgetItem *year = new QTreeWidgetItem(&tree, {QStringLiteral("2023")});
    units::forms::AddBbqNodes("2023", PeriodCodes(c.codes), &tree, 3, c.kind, year);
    EXPECT_EQ(PeriodTreeShape(year), c.shape) << "kind " << c.kind;
    EXPECT_EQ(year->child(0)->data(0, common::widgets::kTreeImageIndexRole).toInt(), 3);
  }

  QTreeWidget tree;
  QTreeWidgetItem *year = new QTreeWidgetItem(&tree, {QStringLiteral("2023")});
  // The count covers all trees, so the check compares with the figure before the call and not with
  // 0.
  const int made = units::forms::BbqInforCount();
  try {
    // The good code stands first on purpose: the refusal of 202401-- must leave no node and no
    // info for 202301-- either.
    units::forms::AddBbqNodes("2023", PeriodCodes({"202301--", "202401--"}), &tree, 0, 1, year);
    ADD_FAILURE() << "a code of 2024 was taken";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, units::forms::BbqYearMismatchText);
  }
  EXPECT_EQ(year->childCount(), 0);
  EXPECT_EQ(units::forms::BbqInforCount(), made);
  // The search includes the node it starts from; a text that is not found gives null.
  EXPECT_EQ(units::forms::FindNodeByText(year, "2023"), year);
  EXPECT_EQ(units::forms::FindNodeByText(year, "01月"), nullptr);

  year->setText(0, gbk::ToQString("2023年"));
  units::forms::AddBbqNodes("2023", PeriodCodes({"20230105", "20230201", "20230106"}), &tree, 1,
                            taskmodel::Pro_Type_5Days, year);
  tree.expandAll();
  tree.resize(220, 200);
  EXPECT_TRUE(testsupport::SavePicture(tree, "units_period_tree"));
  // Releases all infos at once while the nodes still exist, so no info pointer may be used after
  // this call.
  units::forms::FreeBbqInfors();
  EXPECT_EQ(units::forms::BbqInforCount(), 0);
}

TEST_F(PeriodDialogs, TheChoiceKeepsTheCheckedPeriodsAndRefusesNone) {
  // The kind decides how codes are worded, so it is set before the form opens: 202302-- is listed
  // as 2023年02月.
  task.BbqKind = taskmodel::Pro_Type_month;
  rtl::TStringList codes = PeriodCodes({"202301--", "202302--", "202303--"});
  {
    // Nothing checked: refused and still open; cancelled: the list stays.
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([](QDialog &d) {
          auto &form = static_cast<units::forms::TSelectBbqsForm &>(d);
          EXPECT_EQ(form.List()->item(1)->text(), gbk::ToQString("2023年02月"));
          EXPECT_TRUE(testsupport::SavePicture(form, "units_select_periods"));
          PeriodButton(form, "全不选")->click();
          // The refusal box opens inside this click and is answered by the second step; the form
          // is still open afterwards and has to be cancelled.
          PeriodButton(form, "确定")->click();
          EXPECT_EQ(form.result(), QDialog::Rejected);
          PeriodButton(form, "取消")->click();
        })
        .Then([](QDialog &box) { PressPeriodBox(box, QMessageBox::Ok); });
    EXPECT_FALSE(units::forms::RunSelectBbqs(task, codes));
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), units::forms::NoBbqCheckedText);
    EXPECT_EQ(gbk::FromQString(dialogs.captions[1]), "错误");
    // The list is both input and output, and is changed only when the form is accepted.
    EXPECT_EQ(codes.Count(), 3);
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &form = static_cast<units::forms::TSelectBbqsForm &>(d);
    // Clearing first makes the next press prove that 全选 checks the rows, whatever their state at
    // the start. Unchecking the middle one then leaves January and March.
    PeriodButton(form, "全不选")->click();
    PeriodButton(form, "全选")->click();
    form.List()->item(1)->setCheckState(Qt::Unchecked);
    PeriodButton(form, "确定")->click();
  });
  EXPECT_TRUE(units::forms::RunSelectBbqs(task, codes));
  EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.end()),
            (std::vector<std::string>{"202301--", "202303--"}));
}

TEST_F(PeriodDialogs, TheNewPeriodMovesByTheArrowsAndMustBeNew) {
  task.BbqKind = taskmodel::Pro_Type_month;
  // Both the start and the period after it are taken, so one step up from 202312-- crosses the
  // year end and lands on a code that must be refused.
  task.BbqList.Add("202401--");
  task.BbqList.Add("202312--");
  {
    // Up once: January 2024, which the task has; up again: February.
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([](QDialog &d) {
          auto &form = static_cast<units::forms::TAddBbqForm &>(d);
          EXPECT_EQ(form.Edit()->text(), gbk::ToQString("2023年12月"));
          EXPECT_EQ(form.KindLabel()->text(), gbk::ToQString("月报"));
          form.UpButton()->click();
          EXPECT_EQ(form.Edit()->text(), gbk::ToQString("2024年01月"));
          EXPECT_TRUE(testsupport::SavePicture(form, "units_add_period"));
          PeriodButton(form, "确定")->click();
          EXPECT_EQ(form.result(), QDialog::Rejected) << "stays open";
          form.UpButton()->click();
          // Two steps up from January reach March, and the step down returns to February, so the
          // result is 202402--.
          form.UpButton()->click();
          form.DownButton()->click();
          PeriodButton(form, "确定")->click();
        })
        .Then([](QDialog &box) { PressPeriodBox(box, QMessageBox::Ok); });
    EXPECT_EQ(units::forms::InputNewBbq(nullptr, task, "202312--", taskmodel::Pro_Type_month),
              "202402--");
    // The form and one box: the second 确定 met a free period and raised nothing.
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), units::forms::BbqExistsText);
  }
  {
    // A start that is no code: nothing to add; cancelling gives nothing.
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([](QDialog &d) {
          // An empty start gives no current period, so OK is refused with a message and the form
          // must be closed by hand.
          PeriodButton(d, "确定")->click();
          d.reject();
        })
        .Then([](QDialog &box) { PressPeriodBox(box, QMessageBox::Ok); });
    EXPECT_EQ(units::forms::InputNewBbq(nullptr, task, "", taskmodel::Pro_Type_month), "");
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), units::forms::EmptyBbqText);
  }

  // The position is held within reach of the start.
  units::forms::TAddBbqInf inf;
  inf.StartBbq = "202312--";
  inf.Kind = taskmodel::Pro_Type_month;
  // Far beyond the limit, so the position is cut to -kAddBbqReach. Position and period run in
  // opposite directions: this negative position equals BbqAfter with a positive kAddBbqReach.
  units::forms::SetAddBbqPosition(inf, -20000);
  EXPECT_EQ(inf.Position, -units::forms::kAddBbqReach);
  EXPECT_EQ(inf.CurBbq,
            taskmodel::BbqAfter("202312--", taskmodel::Pro_Type_month, units::forms::kAddBbqReach));
}

} // namespace
} // namespace units
