/*
 * Drives the report property form through scripted modal dialogs and checks what reaches the
 * report, its saved file and the undo list. Handlers are queued before the form is opened; they
 * fill in the fields and press OK while the opening call is still running. Accepted values are
 * then read from a fresh task loaded from the saved files, so that values held just in memory
 * cannot pass. Refused values must leave the form open and the report as it was. The tests share
 * global state, the undo factory and the settings folder, which the fixture sets up and releases.
 */
#include "sheet/properties/rp_property_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "controls/edits/reg_combo_box.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace sheet {
namespace {

using gbk::ToQString;
using testsupport::TScriptedDialogs;

class ReportPropertyForm : public ::testing::Test, public booktest::BookSession {
protected:
  // The book session, being a base class, is built before the settings folder member, and both
  // exist when this body runs. Settings are sent to that temporary folder so that what the form
  // remembers stays out of the user's own.
  ReportPropertyForm() : BookSession(booktest::BookTaskWithTaxList()) {
    testsupport::EnsureApplication("sheet_tests");
    win::SetSettingsFolder(settings.path().string());
  }
  // The undo factory is global and outlives the test, so its records are cleared before the
  // session's reports go away. The settings folder is released here too, while the temporary
  // directory still exists.
  ~ReportPropertyForm() override {
    taskmodel::GetUndoFactory().Clear();
    win::SetSettingsFolder("");
  }
  // The result is dereferenced unchecked, so the name must be one of the task's reports.
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(*task, name);
  }
  // The report as the saved files give it to a fresh task.
  struct Reopened {
    // The loader is declared before the task, which keeps a pointer to it from construction on.
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task{&loader};
    taskmodel::TReport &Report(const std::string &name) {
      return *taskmodel::FileReportOf(task, name);
    }
  };
  std::unique_ptr<Reopened> SaveAndReopen() {
    task->SaveTaskAndReports();
    // The pair lives on the heap so that its address, and with it the task's pointer to the
    // loader, stays valid when it is returned.
    auto reopened = std::make_unique<Reopened>();
    reopened->task.OpenFolder(fs::FromNative(folder.string()), true);
    return reopened;
  }
  testsupport::TempDir settings;
  static std::vector<QString> TabTexts(const TRpPropertyForm &form) {
    std::vector<QString> texts;
    for (int i = 0; i < form.Pages()->count(); ++i)
      texts.push_back(form.Pages()->tabText(i));
    return texts;
  }
};

TEST_F(ReportPropertyForm, AcceptedPagesAreStoredInTheReportFile) {
  taskmodel::TReport &mx = Report("MX");
  // Kept as a copy, because accepting the form overwrites the alias and the undo check at the end
  // needs the old one.
  const std::string aliasBefore = mx.Alias;
  TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &d) {
        auto &form = static_cast<TRpPropertyForm &>(d);
        EXPECT_EQ(form.windowTitle(), ToQString("报表属性设置"));
        EXPECT_EQ(TabTexts(form),
                  (std::vector<QString>{ToQString("基本属性"), ToQString("变长表")}));
        // Without a code cell only the first three totals modes are offered.
        EXPECT_EQ(form.SumModeList()->count(), 3);
        EXPECT_FALSE(form.MultiLevelCheck()->isEnabled());
        form.AliasEdit()->setText(ToQString("明细"));
        form.DetailNameEdit()->setText(ToQString("纳税明细表（月报）"));
        form.NeedSumCheck()->setChecked(true);
        form.NotPrintZeroCheck()->setChecked(false);
        form.DispConditionEdit()->setText(QStringLiteral("B3>0"));
        form.SumModeList()->setCurrentIndex(2);
        EXPECT_EQ(form.SumModeNote()->text(), ToQString("仅列出直接下级的合计行数据"));
        form.SubtotalsCheck()->setChecked(true);
        form.DataRowHeightBox()->setValue(40);
        form.AutoCopyPriorCheck()->setChecked(true);
        // Transposed editing keeps no setting; its check only enables the count.
        EXPECT_FALSE(form.TransposeMinColsBox()->isEnabled());
        form.TransposeCheck()->setChecked(true);
        EXPECT_TRUE(form.TransposeMinColsBox()->isEnabled());
        // The click opens the colour dialog on top of this one. The second handler runs and closes
        // it before click() returns, so the picture taken next already shows the form with the new
        // colours chosen.
        form.ColorButton()->click();
        EXPECT_TRUE(testsupport::SavePicture(form, "TRpPropertyForm"));
        form.Pages()->setCurrentIndex(1);
        EXPECT_TRUE(testsupport::SavePicture(form, "TRpPropertyForm_planar"));
        QTest::mouseClick(form.OkButton(), Qt::LeftButton);
      })
      .Then([](QDialog &d) {
        auto &colors = static_cast<TFormColor &>(d);
        colors.DataList()->setCurrentIndex(TColorSchemeRules::dsWhite);
        // Setting the index from code does not emit activated, which Qt sends for a user's choice,
        // so the signal is raised by hand.
        emit colors.DataList()->activated(TColorSchemeRules::dsWhite);
        QTest::mouseClick(colors.OkButton(), Qt::LeftButton);
      });
  ASSERT_TRUE(EditReportProperty(mx, task.get()));

  auto reopened = SaveAndReopen();
  const taskmodel::TReport &r = reopened->Report("MX");
  EXPECT_EQ(r.Alias, "明细");
  EXPECT_EQ(r.DetailName, "纳税明细表（月报）");
  EXPECT_TRUE(r.IsAutoSum);
  EXPECT_TRUE(r.PrintZero);
  EXPECT_EQ(r.dispcondition, "B3>0");
  EXPECT_EQ(r.D2GatherType, 2);
  EXPECT_TRUE(r.hzneedxiaoji);
  EXPECT_EQ(r.Planar_DataRowHeight, 40);
  EXPECT_TRUE(r.AutoCopyPrior);
  EXPECT_EQ(r.DataColorMode, TColorSchemeRules::dsWhite);
  EXPECT_EQ(r.ColorPlan[2], 0xFFFFFF);
  // This is read from the live report. The condition B3>0 names one cell, stored with a comma on
  // both sides.
  EXPECT_EQ(mx.DispConditionRefs, ",B3,");
  // The condition box offers what was typed before.
  TRpPropertyForm again(mx, task.get());
  again.LoadReport();
  EXPECT_EQ(again.DispConditionBox()->Items(), (std::vector<std::string>{"B3>0"}));

  // One undo puts the report back as it was before the form.
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(Report("MX").Alias, aliasBefore);
  EXPECT_EQ(Report("MX").dispcondition, "");
  EXPECT_FALSE(Report("MX").IsAutoSum);
}

TEST_F(ReportPropertyForm, ARefusedValueKeepsTheFormOpenAndChangesNothing) {
  struct Case {
    const char *report;
    std::uint8_t kind; // the report is shown as this kind
    const char *dispCondition;
    const char *rowCondition;
    const char *message;
  };
  // The string is a local variable because the cases keep bare pointers into it; it has to outlive
  // the loop.
  const std::string illegal = std::string(DispConditionCaption) + IllegalDefinitionText;
  // A condition must give a logical value. B2+1 gives a number, B2> is incomplete and the quoted
  // text is no comparison. In the list cases the fault is in the row condition, and the message
  // must name that one even when the display condition is valid.
  const Case cases[] = {
      {"ZB1", taskmodel::rkFixed, "B2+1", "", illegal.c_str()},
      {"ZB1", taskmodel::rkFixed, "B2>", "", illegal.c_str()},
      {"ZB1", taskmodel::rkFixed, "\"是\"", "", illegal.c_str()},
      // The basic page is valid: a refusal on a later page used to leave
      // it stored.
      {"MX", taskmodel::rkList, "B3>0", "B3*2", RowConditionNotLogicalText},
      {"MX", taskmodel::rkList, "", "A3+", RowConditionNotLogicalText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.dispCondition) + "|" + c.rowCondition);
    taskmodel::TReport &report = Report(c.report);
    // The kind is set directly so that the form offers the row condition. The alias and the row
    // condition are reset as well, because the cases reuse the same reports.
    report.Kind = c.kind;
    report.Alias = "原名";
    report.RowDisplayexp = {};
    TScriptedDialogs dialogs;
    bool stayedOpen = false;
    dialogs
        .Then([&](QDialog &d) {
          auto &form = static_cast<TRpPropertyForm &>(d);
          form.AliasEdit()->setText(ToQString("新名"));
          form.NeedSumCheck()->setChecked(true);
          form.DispConditionEdit()->setText(ToQString(c.dispCondition));
          form.RowConditionEdit()->setText(ToQString(c.rowCondition));
          form.ListRowHeightBox()->setValue(55);
          // The refusal shows its message inside this click, where the second handler closes it,
          // so the form is still open on the next line.
          QTest::mouseClick(form.OkButton(), Qt::LeftButton);
          // The result is taken before reject(), which would set it to Rejected whatever the OK
          // button had done.
          stayedOpen = form.result() != QDialog::Accepted;
          form.reject();
        })
        .Then([](QDialog &box) { box.accept(); });
    EXPECT_FALSE(ShowReportProperties(report, task.get()));
    EXPECT_TRUE(stayedOpen);
    // The first entry belongs to the form and the second to the message box. The assertion also
    // guards the indexing below.
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_EQ(dialogs.captions[1], ToQString("错误"));
    EXPECT_EQ(dialogs.texts[1], ToQString(c.message));
    EXPECT_EQ(report.Alias, "原名");
    EXPECT_FALSE(report.IsAutoSum);
    EXPECT_EQ(report.dispcondition, "");
    EXPECT_EQ(report.RowDisplayexp, taskmodel::TExp{});
    // The height typed into the form was 55; the old 30 has to survive the refusal.
    EXPECT_EQ(report.Planar_DataRowHeight, 30);
  }
  // The list cases changed the kind of MX, which is put back to the variable-length kind.
  Report("MX").Kind = taskmodel::rkPlanar;
}

TEST_F(ReportPropertyForm, TheUnitReportShowsItsPageAndNoDisplayCondition) {
  // This title is built into the texts of the unit page: 纳税人名称 followed by 表元 gives the caption
  // expected below.
  task->Options().Option.UserNameTitle = "纳税人名称";
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &form = static_cast<TRpPropertyForm &>(d);
    EXPECT_EQ(TabTexts(form), (std::vector<QString>{ToQString("基本属性"), ToQString("信息表")}));
    EXPECT_FALSE(form.DispConditionEdit()->isEnabled());
    EXPECT_FALSE(form.DispConditionButton()->isEnabled());
    form.Pages()->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::SavePicture(form, "TRpPropertyForm_unit"));
    // A disabled box stops the user but not code, so an illegal condition can be planted. 1+1 is
    // no logical value, and OK would be refused if the form checked it here.
    form.DispConditionEdit()->setText(QStringLiteral("1+1"));
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  TReportPropertyRules rules(Report("DWXX"), task.get());
  EXPECT_EQ(rules.UnitNameCaption(), "纳税人名称表元");
  EXPECT_EQ(rules.UnitNameNote(), "    用来显示纳税人名称，用户必须填写。");
  // The unit report's condition is not its to edit, so it is not checked.
  EXPECT_TRUE(ShowReportProperties(Report("DWXX"), task.get()));
  EXPECT_EQ(Report("DWXX").dispcondition, "");

  // With a code cell all five totals modes are offered.
  Report("MX").D2HZCodeCellName = "A3";
  EXPECT_EQ(TReportPropertyRules(Report("MX"), task.get()).SumModeItems().size(), 5u);
}

} // namespace
} // namespace sheet
