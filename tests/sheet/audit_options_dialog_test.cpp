// The dialog "详细审核" run offscreen: page one shows the record with its
// enabling rules, page two offers the formulas and its ticks become the
// run's selection; nothing ticked or a cancel changes nothing.
#include "sheet/audits/frm_get_check_option.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include "platform/gbk/qstring_codec.h"
#include "taskmodel/audits/report_audit_items.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Builds the 256-bit set used as Levels in the run options, one bit per level, so {0, 1, 2} sets
// bits 0 to 2. Repeated levels change nothing; a negative level or one above 255 makes bitset::set
// throw std::out_of_range.
std::bitset<256> OptionLevels(std::initializer_list<int> levels) {
  std::bitset<256> set;
  for (int level : levels)
    set.set(static_cast<std::size_t>(level));
  return set;
}

// R1 holds three graded checks (one of them reads R2) and a reasonableness
// check; R2 (alias 利润表) one graded check.
class AuditOptionsDialog : public ::testing::Test {
protected:
  AuditOptionsDialog() {
    // Qt needs an application object before the first widget is built, and each test of this
    // fixture constructs the dialog.
    testsupport::EnsureApplication("sheet_tests");
    // Only the second report is named here; the first keeps the name SheetReport gives it, which
    // the tree test expects to be R1.
    second.report.Name = "R2";
    second.report.Alias = "利润表";
    struct Item {
      taskmodel::TReport *report;
      const char *text, *tag, *note;
      int level;
    } items[] = {
        {&first.report, "B2>0", "SH01", "B2 positive", 1},
        {&first.report, "B2>R2->B2", "SH02", "B2 above R2", 2},
        {&first.report, "C2<9", "SH03", "C2 small", 0},
        {&first.report, "B3>0", "SH04", "B3 positive", 3},
        {&second.report, "C3>0", "SH05", "C3 positive", 1},
    };
    for (const Item &i : items) {
      auto item = std::make_unique<taskmodel::TAuditItem>();
      item->zz = i.text;
      item->SetTag(i.tag);
      item->note = i.note;
      item->level = i.level;
      // The kind follows from the level: of the five items only SH03, with level 0, gets true and
      // so counts as the reasonableness check.
      item->kind = i.level == 0;
      i.report->AuditItems.Add(std::move(item));
    }
    reports = {&first.report, &second.report};
  }
  // Flattens the Selected flags in report order, then item order, so the five positions stand for
  // SH01 to SH05. A change to the item table shifts the expected vectors in the tests.
  std::vector<bool> Selected() const {
    std::vector<bool> selected;
    for (taskmodel::TReport *report : reports)
      for (int i = 0; i < report->AuditItems.Count(); ++i)
        selected.push_back(report->AuditItems.At(i)->Selected);
    return selected;
  }
  // Lists each top node followed by its children, which get two leading spaces, so one flat vector
  // comparison checks texts, order and nesting together.
  std::vector<std::string> TreeTexts(QTreeWidget &tree) const {
    std::vector<std::string> texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      QTreeWidgetItem *node = tree.topLevelItem(i);
      texts.push_back(gbk::FromQString(node->text(0)));
      for (int k = 0; k < node->childCount(); ++k)
        texts.push_back("  " + gbk::FromQString(node->child(k)->text(0)));
    }
    return texts;
  }
  // The fixture owns both reports; the vector below holds plain pointers to them, in the order the
  // dialog gets them.
  sheettest::SheetReport first, second;
  std::vector<taskmodel::TReport *> reports;
};

TEST_F(AuditOptionsDialog, PageOneShowsTheRecordAndFollowsTheEnablingRules) {
  // Each row pairs a record with the state page one must show. Levels {0, 1, 2} give a spin value
  // of 2, the highest level set, and leave the warning box unticked although bit 0 is set; {0}
  // alone leaves the spin box disabled at 5.
  struct Case {
    std::bitset<256> levels;
    bool onlyCurrent;
    bool warning, error, spinEnabled;
    int spin;
    bool scopeEnabled;
  } cases[] = {
      {OptionLevels({0}), false, true, false, false, 5, true},
      {OptionLevels({0, 1, 2}), false, false, true, true, 2, true},
      {OptionLevels({1, 2, 3, 4, 5}), true, false, true, true, 5, false},
  };
  for (const Case &c : cases) {
    sheet::model::TAuditRunOptions options;
    options.Levels = c.levels;
    options.OnlyCurrentReport = c.onlyCurrent;
    // Both scopes start switched off, so ticks found in the scope boxes below can only stem from
    // OnlyCurrentReport.
    options.InnerAudits = options.InterAudits = false;
    options.AllUnits = true;
    sheet::TfrmGEtCheckOption dialog(options, reports, &first.report);
    // to_string puts the highest bit first, so the last six characters show levels 5 down to 0:
    // {0, 1, 2} reads 000111 in a failure message.
    SCOPED_TRACE(c.levels.to_string().substr(250));
    EXPECT_EQ(dialog.WarningBox()->isChecked(), c.warning);
    EXPECT_EQ(dialog.ErrorBox()->isChecked(), c.error);
    EXPECT_EQ(dialog.MaxLevelSpin()->isEnabled(), c.spinEnabled);
    EXPECT_EQ(dialog.MaxLevelSpin()->value(), c.spin);
    EXPECT_EQ(dialog.InnerBox()->isEnabled(), c.scopeEnabled);
    EXPECT_EQ(dialog.InnerBox()->isChecked() && dialog.InterBox()->isChecked(), c.onlyCurrent)
        << "the current report alone ticks both scope boxes";
    EXPECT_TRUE(dialog.AllUnitsRadio()->isChecked());
    // Ticking the graded levels enables the spin box.
    dialog.ErrorBox()->setChecked(true);
    EXPECT_TRUE(dialog.MaxLevelSpin()->isEnabled());
    // Unticking has to disable the spin box again, also in the rows where the error box was ticked
    // from the start.
    dialog.ErrorBox()->setChecked(false);
    EXPECT_FALSE(dialog.MaxLevelSpin()->isEnabled());
  }
  sheet::model::TAuditRunOptions options;
  options.Levels = OptionLevels({0, 1, 2});
  sheet::TfrmGEtCheckOption dialog(options, reports, &first.report);
  dialog.resize(360, 420);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "audit_options_levels"));
}

TEST_F(AuditOptionsDialog, TickedFormulasBecomeTheSelectionOfTheRun) {
  sheet::model::TAuditRunOptions options;
  options.Levels = OptionLevels({1, 2});
  testsupport::TScriptedDialogs dialogs;
  // EditAuditOptions runs the dialog modally, so the script is queued beforehand and plays the
  // user while that call is still running.
  dialogs.Then([&](QDialog &d) {
    auto &dialog = dynamic_cast<sheet::TfrmGEtCheckOption &>(d);
    EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
    dialog.AllUnitsRadio()->setChecked(true);
    // Raising the limit from 2 to 3 before turning the page brings the level 3 check "B3 positive"
    // into the offer.
    dialog.MaxLevelSpin()->setValue(3);
    ASSERT_TRUE(dialog.NextPage());
    // "C2 small" is absent because its level 0 was not asked for, and R2 shows its alias in
    // brackets after the name.
    EXPECT_EQ(TreeTexts(*dialog.Tree()),
              (std::vector<std::string>{"R1", "  B2 positive", "  B2 above R2", "  B3 positive",
                                        "R2(利润表)", "  C3 positive"}));
    dialog.Tree()->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    dialog.resize(360, 420);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "audit_options_formulas"));
    dialog.accept();
  });
  ASSERT_TRUE(sheet::EditAuditOptions(options, reports, &first.report));
  // SH01 was unticked by hand and SH03 was never offered, so both end up false; the three formulas
  // left ticked are true.
  EXPECT_EQ(Selected(), (std::vector<bool>{false, true, false, true, true}));
  // The spin value 3 comes back as the full range of levels 1 to 3, not as the single level 3.
  EXPECT_EQ(options.Levels, OptionLevels({1, 2, 3}));
  EXPECT_TRUE(options.AllUnits);
}

TEST_F(AuditOptionsDialog, NothingTickedOrCancelledLeavesRecordAndSelectionAlone) {
  sheet::model::TAuditRunOptions options;
  options.Levels = OptionLevels({1});
  testsupport::TScriptedDialogs dialogs;
  bool stayed = false;
  // The three steps nest: the first drives the options dialog, and while it runs, NextPage and
  // accept each open a message that the second and third steps dismiss.
  dialogs
      .Then([&](QDialog &d) {
        auto &dialog = dynamic_cast<sheet::TfrmGEtCheckOption &>(d);
        // Neither kind of formula asked for: the offer is empty, page one stays.
        dialog.MaxLevelSpin()->setValue(1);
        dialog.WarningBox()->setChecked(false);
        dialog.ErrorBox()->setChecked(false);
        dialog.InnerBox()->setChecked(false);
        dialog.InterBox()->setChecked(false);
        EXPECT_FALSE(dialog.NextPage());
        EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
        dialog.InnerBox()->setChecked(true);
        ASSERT_TRUE(dialog.NextPage());
        // With every formula unticked, accept must show a message and leave the dialog open, which
        // the result code checked below proves.
        dialog.TickAll(false);
        dialog.accept();
        stayed = dialog.result() != QDialog::Accepted;
        // The refused accept left the dialog running, so it has to be cancelled here for
        // EditAuditOptions to return false.
        dialog.reject();
      })
      .Then([](QDialog &d) { d.reject(); })
      .Then([](QDialog &d) { d.reject(); });
  EXPECT_FALSE(sheet::EditAuditOptions(options, reports, &first.report));
  EXPECT_TRUE(stayed);
  // Entry 0 belongs to the options dialog itself, so the two messages are entries 1 and 2.
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), sheet::model::NoMatchingAuditText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), sheet::model::NoAuditTickedText);
  // All five flags are still true, the state they had before the dialog opened, although
  // TickAll(false) cleared the ticks in the tree.
  EXPECT_EQ(Selected(), std::vector<bool>(5, true));
  EXPECT_EQ(options.Levels, OptionLevels({1}));
  EXPECT_FALSE(options.AllUnits);
}

} // namespace
