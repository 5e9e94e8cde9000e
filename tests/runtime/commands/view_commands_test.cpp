// The main window's view and print commands on the demo task: zoom, tab
// labels and cell direction, frozen rows and columns, the block statistic
// and the print switches.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>

#include <initializer_list>
#include <tuple>

#include "runtime/commands/sheet_commands.h"
#include "runtime/commands/view_commands.h"
#include "runtime/window/action_catalogue.h"
#include "sheet/model/book/book_sheet_wiring.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/model/print/book_print_task.h"
#include "sheet/print/print_select.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace runtime::testing {
namespace {

using ViewCommands = TCommandFixture;

// Triggers the view and print actions and checks that they reach the report, the book or the print
// task, and that the actions' texts, checks and visibility follow. Show brings a sheet to the
// front, with a cell where one is given, and the actions then work on that sheet, so it has to
// come before them. Dialogs are answered from a script queued in advance. The menu tidying at the
// end needs no task and runs on bare menus. Panel 4 of the status bar holds the block statistic
// and is converted to GBK here, so that it compares with the literals.
std::string Panel4(TMainForm &form) {
  return gbk::FromQString(form.StatusPanel(4)->text());
}

TEST_F(ViewCommands, ZoomLabelsAndDirectionFollowTheirCommands) {
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B2");
  taskmodel::TReport &report = *sheet.Report;
  EXPECT_EQ(form.ZoomCombo()->currentIndex(), report.viewRate);
  // The index the report holds changes nothing in its definition.
  report.DefinitionChanged = false;
  // The signal is emitted by hand because setCurrentIndex does not send `activated`, which stands
  // for a choice made by the user.
  emit form.ZoomCombo()->activated(report.viewRate);
  EXPECT_FALSE(report.DefinitionChanged);
  emit form.ZoomCombo()->activated(8);
  EXPECT_EQ(report.viewRate, 8);
  // Index 8 of the zoom list stands for twice the size.
  EXPECT_FLOAT_EQ(report.Geometry().ZoomFactor(), 2.0f);
  EXPECT_TRUE(report.DefinitionChanged);
  // Index 0 fits the sheet to its window.
  emit form.ZoomCombo()->activated(0);
  EXPECT_EQ(report.viewRate, 0);
  // The fitted factor depends on the window's size, so the test asks only that the earlier 2.0 is
  // gone.
  EXPECT_NE(report.Geometry().ZoomFactor(), 2.0f);

  Act("aFullName").trigger();
  // Mode 2 shows full names. The three label actions exclude one another, so the checks of the
  // other two must be off.
  EXPECT_EQ(Book().TitleMode, 2);
  EXPECT_TRUE(Act("aFullName").isChecked());
  EXPECT_FALSE(Act("aShortName").isChecked());
  EXPECT_FALSE(Act("aAlias").isChecked());
  EXPECT_TRUE(Task().HeaderChanged);
  EXPECT_EQ(Book().TabCaptions()[static_cast<std::size_t>(Book().CurrentTab())], "【资产负债表】");
  Act("aColFirst").trigger();
  // The two direction actions set one flag: aColFirst turns MoveDown on and aRowfirst turns it
  // off.
  EXPECT_TRUE(Book().EditState().MoveDown);
  EXPECT_FALSE(Act("aRowfirst").isChecked());
  Act("aRowfirst").trigger();
  EXPECT_FALSE(Book().EditState().MoveDown);
}

TEST_F(ViewCommands, FreezingProposesTheFirstDataCellAndUnfreezesWithoutAsking) {
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B2");
  taskmodel::TReport &report = *sheet.Report;
  int row = -1, col = -1;
  // The expected proposal is computed from the report instead of written as numbers, so the test
  // holds if the demo sheet's head grows or shrinks.
  FirstDataCellPosition(report, row, col);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &fix = dynamic_cast<sheet::Tfmsetfix &>(dialog);
    EXPECT_EQ(fix.Rows()->value(), row);
    EXPECT_EQ(fix.Cols()->value(), col);
    // The dialog is given its preferred size first, so that the picture shows the whole of it.
    fix.resize(fix.sizeHint());
    EXPECT_TRUE(testsupport::SavePicture(fix, "set_fixed_rows_cols"));
    fix.accept();
  });
  Act("aSetFix").trigger();
  EXPECT_EQ(report.FixRows, row);
  EXPECT_EQ(report.FixCols, col);
  EXPECT_EQ(gbk::FromQString(Act("aSetFix").text()), "取消锁定行列");
  // No answer is queued for this second trigger: unfreezing must not open the dialog.
  Act("aSetFix").trigger();
  EXPECT_FALSE(report.Geometry().HasFrozenRowsCols());
  EXPECT_EQ(gbk::FromQString(Act("aSetFix").text()), "锁定行列");

  // A variable-length sheet keeps no frozen rows.
  taskmodel::TReport &products = *Show("CPMX").Report;
  Act("aSetFix").trigger();
  EXPECT_FALSE(products.Geometry().HasFrozenRowsCols());
}

TEST_F(ViewCommands, TheBlockStatisticShowsOnlyForSeveralCells) {
  GoToFirm();
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B2");
  Act("aSumCount").trigger();
  // The count is switched on, but with a single cell selected the panel stays empty.
  EXPECT_EQ(Panel4(form), "");
  // The window follows a selection that leaves the current cell where it
  // is.
  sheet.Model->SelectRange({1, 1, 2, 1}, false);
  // The range gives row before column, counted from 0: rows 1 to 2 of column 1 are B2 and B3,
  // hence a count of 2 and, below, the sum of these two cells.
  EXPECT_EQ(Panel4(form), "计数=2");
  Act("aSumSum").trigger();
  const double sum = std::stod(Value("ZCFZB", "B2")) + std::stod(Value("ZCFZB", "B3"));
  const std::string shown = Panel4(form);
  // rfind with position 0 tests for a prefix. It is an ASSERT because the next line cuts the
  // prefix off and parses the rest, which would throw on other text.
  ASSERT_EQ(shown.rfind("合计=", 0), 0u) << shown;
  EXPECT_DOUBLE_EQ(std::stod(shown.substr(std::string("合计=").size())), sum);
  Act("ASumNone").trigger();
  EXPECT_EQ(Panel4(form), "");
}

TEST_F(ViewCommands, AuditMarksOfVariableLengthRowsAreSwitchedOnTheirSheetOnly) {
  GoToFirm();
  Show("ZCFZB");
  Act("aHighLightShTag").trigger();
  // On a fixed sheet the trigger does not turn the marks off.
  EXPECT_TRUE(Book().EditState().AuditMarks);
  Show("CPMX");
  // The command needs a row of the table to stand on.
  sheet::model::TRpDBGrid &grid = CurrentGridPane(Book())->Grid();
  // A row is appended, filled and posted so that the table has a current one. The action states
  // are then refreshed by hand, since a disabled action would ignore the trigger.
  grid.AppendAtEnd();
  grid.SetCellText(grid.CurrentRow(), 0, "新产品");
  grid.PostRow();
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aHighLightShTag").isEnabled());
  EXPECT_EQ(gbk::FromQString(Act("aHighLightShTag").text()), "关闭审核醒目标记");
  Act("aHighLightShTag").trigger();
  EXPECT_FALSE(Book().EditState().AuditMarks);
  EXPECT_EQ(gbk::FromQString(Act("aHighLightShTag").text()), "打开审核醒目标记");
}

// Measures text by fixed numbers, so that the title's width does not depend on the fonts installed
// on the machine.
class FixedMeasure : public taskmodel::ITextMeasure {
public:
  // Counts bytes, not characters: the five characters of 资产负债表 take two bytes each in GBK, so the
  // text measures 10 * 6 = 60.
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return static_cast<int>(text.size()) * 6;
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

TEST_F(ViewCommands, SelectedHeadCellsTakeTheAlignmentAndTheReportIsMarkedChanged) {
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B2");
  taskmodel::TReport &report = *sheet.Report;
  taskmodel::THeadCell *title =
      report.Labels().AddTitleCell("资产负债表", 0, nullptr, true, FixedMeasure());
  taskmodel::THeadMainCell &cell = *title->HeadMainCell();
  // Taken from the cell as laid out. Aligning may move the cell but must not stretch it, so the
  // loop compares with this width.
  const int width = cell.Rect.Right - cell.Rect.Left;
  report.DefinitionChanged = false;
  // With no head cell selected, the command must leave the report unmarked.
  cell.Selected = false;
  Act("aRight").trigger();
  EXPECT_FALSE(report.DefinitionChanged);
  cell.Selected = true;
  // The stored values are 1 for left, 2 for right and 3 for centre. With an origin of 10, columns
  // of 400 in sum and a title 60 wide, the left edge goes to 10 + 340 = 350, then to 10 + 170 =
  // 180, then back to 10.
  for (const auto &[command, stored, left] :
       std::initializer_list<std::tuple<const char *, int, int>>{
           {"aRight", 2, report.GridOriginX + report.Geometry().StoredColWidthSum() - width},
           {"aCenter", 3, report.GridOriginX + (report.Geometry().StoredColWidthSum() - width) / 2},
           {"aLeft", 1, report.GridOriginX}}) {
    Act(command).trigger();
    EXPECT_EQ(cell.HoriAlignOption, stored) << command;
    EXPECT_EQ(cell.Rect.Left, left) << command;
    EXPECT_EQ(cell.Rect.Right - cell.Rect.Left, width) << command;
  }
  EXPECT_TRUE(report.DefinitionChanged);
}

TEST_F(ViewCommands, ThePrintSwitchesFollowTheirChecks) {
  Act("aPrintEmptryReport").trigger();
  EXPECT_TRUE(form.Session().Window().PrintTask().PrintEmpty);
  Act("aPrintColor").trigger();
  // Compared with the action's check and not with a fixed value, so the test holds whatever state
  // the switch starts in.
  EXPECT_EQ(Task().Options().PrintColorState, Act("aPrintColor").isChecked());
  EXPECT_TRUE(Task().HeaderChanged);
}

TEST_F(ViewCommands, TheSheetMenuShowsOnlyWhatTheSheetAndTheCellAllow) {
  GoToFirm();
  QMenu &menu = *form.SheetMenu();
  // Looks just at entries that carry a submenu. An unknown caption is reported as a failure,
  // because the plain false it returns would otherwise pass for a hidden submenu.
  auto submenuShown = [&menu](const char *caption) {
    for (QAction *item : menu.actions())
      if (item->menu() && item->text() == gbk::ToQString(caption))
        return item->isVisible();
    ADD_FAILURE() << caption;
    return false;
  };
  struct Case {
    const char *report;
    bool gridRow; // a row of the variable-length table is current
    std::vector<std::pair<const char *, bool>> shown;
    bool olapShown;
  };
  const Case cases[] = {
      {"ZCFZB",
       false,
       {{"aCopy", true},
        {"aCellprop", true},
        {"aOlap_DW", true},
        {"aAddRow", false},
        {"aHighLightShTag", false}},
       true},
      // Without a current row the table offers what a fixed sheet does.
      {"CPMX", false, {{"aCopy", true}, {"aAddRow", false}, {"aOlap_DW", true}}, true},
      // On a row: the row commands, and no analysis entry is left.
      {"CPMX",
       true,
       {{"aCopy", true},
        {"aAddRow", true},
        {"aDeleteRow", true},
        {"aHighLightShTag", true},
        {"aOlap_DW", false}},
       false},
  };
  for (const Case &c : cases) {
    // For a row case no cell is given, and the row is made current below by appending it to the
    // table.
    Show(c.report, c.gridRow ? nullptr : "B2");
    if (c.gridRow) {
      sheet::model::TRpDBGrid &grid = CurrentGridPane(Book())->Grid();
      grid.AppendAtEnd();
      grid.SetCellText(grid.CurrentRow(), 0, "新产品");
      grid.PostRow();
    }
    // The menu is brought up to date when it is about to show. Emitting the signal does this
    // without opening a pop-up that would wait for the user.
    emit menu.aboutToShow();
    const std::string label = std::string(c.report) + (c.gridRow ? " row" : "");
    for (const auto &[name, shown] : c.shown)
      EXPECT_EQ(Act(name).isVisible(), shown) << label << " " << name;
    // Beyond the named commands, the whole catalogue is held to one rule: a pop-up entry is
    // visible exactly when it is enabled.
    for (const TActionDef &def : ActionCatalogue()) {
      if (def.Popup) {
        EXPECT_EQ(Act(def.Name.c_str()).isVisible(), Act(def.Name.c_str()).isEnabled())
            << label << " " << def.Name;
      }
    }
    // Starts as true so that a separator at the very top must be hidden. After that a separator
    // shows only if the entry before it is not one: item, separator, separator gives one line, not
    // two.
    bool afterSeparator = true;
    for (QAction *item : menu.actions()) {
      if (item->isSeparator()) {
        EXPECT_EQ(item->isVisible(), !afterSeparator) << label;
      }
      afterSeparator = item->isSeparator();
    }
    EXPECT_EQ(submenuShown("常用多维分析"), c.olapShown) << label;
    // No other task is installed: the empty submenu is not hidden.
    EXPECT_TRUE(form.RunTimeMenu("OtherTasks")->actions().isEmpty());
    EXPECT_TRUE(submenuShown("查看其他任务数据")) << label;
    // Not an SDMS task: no temporary indicator tables.
    EXPECT_FALSE(submenuShown("临时指标表")) << label;
  }
  // The caption says what the command will do to the highlight.
  auto caption = [this] {
    return std::pair(gbk::FromQString(Act("aHighLightShTag").text()), Book().Wiring().AuditMarks);
  };
  // The last case left CPMX in front with a current row, which the command needs in order to
  // switch the marks.
  EXPECT_EQ(caption(), std::pair(std::string("关闭审核醒目标记"), true));
  Act("aHighLightShTag").trigger();
  emit menu.aboutToShow();
  EXPECT_EQ(caption(), std::pair(std::string("打开审核醒目标记"), false));
}

// These tests need no main window, but a QMenu is a widget and must not be created before the
// application exists.
class SheetMenu : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
};

TEST_F(SheetMenu, SeparatorsAndEmptySubmenusAreTidied) {
  QMenu menu;
  menu.addSeparator();
  menu.addAction(QStringLiteral("a"));
  menu.addSeparator();
  menu.addSeparator()->setVisible(false);
  QAction *hidden = menu.addAction(QStringLiteral("hidden"));
  hidden->setVisible(false);
  menu.addSeparator();
  menu.addSeparator();
  // Visibility is worked out anew, in order: the leading separator is hidden, the one after "a"
  // shows, the next follows a separator and is hidden, the one after the hidden item shows, and
  // the last is hidden again.
  TidyMenuSeparators(menu);
  std::vector<bool> shown;
  for (QAction *item : menu.actions())
    if (item->isSeparator())
      shown.push_back(item->isVisible());
  // A hidden item still parts two separators.
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true, false}));

  QMenu sub;
  // A submenu with no entries at all stays visible. It is hidden once it has entries of which none
  // is both visible and enabled.
  HideEmptySubmenu(sub);
  EXPECT_TRUE(sub.menuAction()->isVisible());
  sub.addAction(QStringLiteral("off"))->setEnabled(false);
  sub.addAction(QStringLiteral("unseen"))->setVisible(false);
  HideEmptySubmenu(sub);
  EXPECT_FALSE(sub.menuAction()->isVisible());
  // Shown again by hand, so the check below proves that the enabled entry "on" keeps the submenu
  // from being hidden, not that the call brings it back.
  sub.menuAction()->setVisible(true);
  sub.addAction(QStringLiteral("on"));
  HideEmptySubmenu(sub);
  EXPECT_TRUE(sub.menuAction()->isVisible());
}

} // namespace
} // namespace runtime::testing
