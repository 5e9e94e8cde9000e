/*
 * Drives the dialogs for a task's balance settings, a report's balance header label and a scale
 * factor, and checks what is stored or handed back when input is accepted or refused. Handlers
 * queued beforehand answer the dialogs in the order they open: the form comes first, and any
 * message box it raises goes to the next handler. That order also numbers the recorded texts, so
 * index 0 belongs to the form and index 1 to the first box. Accepted values are checked after a
 * save and reopen, and refused ones against the values held before the dialog opened.
 */
#include "sheet/properties/prop_balance_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/sheet/prop_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using gbk::ToQString;
using taskmodel::THeadCell;
using taskmodel::THeadMainCell;
using testsupport::TScriptedDialogs;

using BalanceTask = proptest::PropTask;

THeadMainCell *AddHead(taskmodel::TReport &report, const std::string &name, std::uint8_t kind,
                       const std::string &text) {
  auto cell = std::make_unique<THeadCell>(&report);
  // The main cell is fetched before the move below, because the unique_ptr must not be used once
  // the report's labels have been given the cell.
  THeadMainCell *main = cell->HeadMainCell();
  main->Kind = kind;
  main->Name = name;
  main->Text = text;
  main->Rect = {0, 0, 80, 20};
  report.Labels().AddHeadCell(std::move(cell));
  return main;
}

TEST(BalanceSettingsDialog, AcceptedFieldsAreStoredInTheTaskFile) {
  BalanceTask t;
  t.task->AdjustRate = 1;
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &form = static_cast<TBalanceSettingsForm &>(d);
    EXPECT_EQ(form.FactorEdit()->text(), "1");
    form.FactorEdit()->setText("10000");
    form.DecimalsBox()->setValue(3);
    form.UnitEdit()->setText(ToQString("万元"));
    EXPECT_TRUE(testsupport::SavePicture(form, "TBalanceSettingsForm"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(ShowBalanceSettings(*t.task));
  // The values are compared after a reopen, so a field that was set in memory but not written to
  // the task file fails here.
  t.SaveAndReopen();
  EXPECT_EQ(t.task->AdjustRate, 10000);
  EXPECT_EQ(t.task->ReservedDec, 3);
  EXPECT_EQ(t.task->Options().AdjustStr, "万元");
}

TEST(BalanceSettingsDialog, RefusedFactorStoresNothingAndKeepsTheDialogOpen) {
  // An exponent or blank factor used to store some fields and still refuse.
  for (const char *factor : {"1e3", "", " ", "abc", "1,000", "10万"}) {
    SCOPED_TRACE(factor);
    BalanceTask t;
    // These differ from what the handler types, so storing even one field before the factor is
    // refused would show up below.
    t.task->AdjustRate = 100;
    t.task->ReservedDec = 2;
    t.task->Options().AdjustStr = "元";
    TScriptedDialogs dialogs;
    bool stayedOpen = false;
    dialogs
        .Then([&](QDialog &d) {
          auto &form = static_cast<TBalanceSettingsForm &>(d);
          form.FactorEdit()->setText(ToQString(factor));
          form.DecimalsBox()->setValue(5);
          form.UnitEdit()->setText(ToQString("千元"));
          // The click raises the message box, which the second handler closes before the click
          // returns.
          QTest::mouseClick(form.OkButton(), Qt::LeftButton);
          // The result is read before reject, because reject closes the form itself and would hide
          // whether OK had already accepted it.
          stayedOpen = form.result() != QDialog::Accepted;
          form.reject();
        })
        .Then([](QDialog &box) { box.accept(); });
    EXPECT_FALSE(ShowBalanceSettings(*t.task));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(dialogs.texts[1], ToQString(BalanceFactorNotNumberText));
    EXPECT_EQ(t.task->AdjustRate, 100);
    EXPECT_EQ(t.task->ReservedDec, 2);
    EXPECT_EQ(t.task->Options().AdjustStr, "元");
    // A refusal must not mark the task header as changed either.
    EXPECT_FALSE(t.task->HeaderChanged);
  }
}

TEST(BalanceHeaderDialog, OffersFloatingLabelsAndStoresTheChosenName) {
  BalanceTask t;
  taskmodel::TReport &report = t.Report();
  AddHead(report, "H1", taskmodel::ckText, "编制单位");
  AddHead(report, "H2", taskmodel::ckData, "");
  AddHead(report, "H3", taskmodel::ckText, "金额单位");
  report.AdjustDatahead = "H3";
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &form = static_cast<TBalanceHeaderForm &>(d);
    // H2 is a data label and is not offered, so the rows are H1 at 0 and H3 at 1. The stored name
    // H3 therefore opens with row 1 current, and row 0 chosen below stores H1.
    ASSERT_EQ(form.HeaderList()->count(), 2);
    EXPECT_EQ(form.HeaderList()->item(1)->text(), ToQString("金额单位"));
    EXPECT_EQ(form.HeaderList()->currentRow(), 1);
    EXPECT_TRUE(testsupport::SavePicture(form, "TBalanceHeaderForm"));
    form.HeaderList()->setCurrentRow(0);
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  EXPECT_TRUE(ChooseBalanceHeader(report));
  t.SaveAndReopen();
  EXPECT_EQ(t.Report().AdjustDatahead, "H1");
}

TEST(BalanceHeaderDialog, SelectionFollowsTheStoredSetting) {
  taskmodel::TReport report(nullptr);
  // H1's text is deliberately the name of the other label. For the stored value H2 the text match
  // gives row 0, but the name resolves to the second label, so the answer is 1.
  AddHead(report, "H1", taskmodel::ckText, "H2");
  AddHead(report, "H2", taskmodel::ckText, "单位");
  struct Case {
    std::string stored;
    int selected;
  };
  // A text match selects first; a cell the name resolves to wins.
  for (const Case &c :
       {Case{"", -1}, Case{"单位", 1}, Case{"H1", 0}, Case{"H2", 1}, Case{"X9", -1}}) {
    SCOPED_TRACE(c.stored);
    report.AdjustDatahead = c.stored;
    EXPECT_EQ(BalanceHeaderChoice(report).Selected, c.selected);
  }
  taskmodel::TReport empty(nullptr);
  empty.AdjustDatahead = "H1";
  const TBalanceHeaderChoice none = BalanceHeaderChoice(empty);
  EXPECT_TRUE(none.Cells.empty());
  // With no labels the choice is -1, and storing it clears the old setting instead of leaving a
  // name that matches nothing.
  StoreBalanceHeader(empty, none, none.Selected);
  EXPECT_EQ(empty.AdjustDatahead, "");
}

TEST(ScaleDialog, RefusedFactorsKeepTheDialogOpenAndAConfirmedOneIsRead) {
  // No task fixture is built here, so the application that the widgets need is set up directly.
  testsupport::EnsureApplication("sheet_tests");
  struct Case {
    const char *text;
    const char *message;
  };
  for (const Case &c :
       {Case{"0", ScaleZeroText}, Case{"0.000", ScaleZeroText}, Case{"1e3", ScaleNotNumberText},
        Case{"", ScaleNotNumberText}, Case{"万", ScaleNotNumberText}}) {
    SCOPED_TRACE(c.text);
    TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto &form = static_cast<TScaleForm &>(d);
          form.FactorBox()->setCurrentText(ToQString(c.text));
          QTest::mouseClick(form.OkButton(), Qt::LeftButton);
          EXPECT_NE(form.result(), QDialog::Accepted);
          form.reject();
        })
        .Then([](QDialog &box) { box.accept(); });
    // The 7 is a marker: a refused or cancelled dialog must leave the caller's variable alone.
    double factor = 7;
    EXPECT_FALSE(AskScaleFactor(factor));
    EXPECT_EQ(factor, 7);
    EXPECT_EQ(dialogs.texts.at(1), ToQString(c.message));
  }

  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TScaleForm &>(d);
        EXPECT_EQ(form.FactorText(), "10000");
        EXPECT_TRUE(testsupport::SavePicture(form, "TScaleForm"));
        // Entry 2 of the list is 100, which the question text and the returned factor both confirm
        // below.
        form.FactorBox()->setCurrentIndex(2);
        // A valid factor still has to be confirmed. The No comes from the second handler and
        // returns to the open form; the next click asks again and the third handler answers Yes.
        QTest::mouseClick(form.OkButton(), Qt::LeftButton); // answered No
        EXPECT_NE(form.result(), QDialog::Accepted);
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
      })
      .Then([](QDialog &box) { box.reject(); })
      .Then(
          [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  double factor = 0;
  EXPECT_TRUE(AskScaleFactor(factor));
  EXPECT_EQ(factor, 100);
  EXPECT_EQ(dialogs.texts.at(1), ToQString(ScaleQuestion("100")));
}

} // namespace
} // namespace sheet
