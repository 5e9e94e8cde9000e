/*
 * Checks the dialog that asks where and how many rows or columns to insert or delete. The first
 * test types into the form and reads back the parsed numbers; the second runs the whole dialog
 * through scripted answers and looks at the grid afterwards.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "designer/editor/add_del_form.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor::testing {
namespace {

using AddDelForm = EditorFixture;

TEST_F(AddDelForm, TypedStartsAndCounts) {
  // Letters count in base 26 without a zero: aa is 26 + 1 = 27 and zz is 26 * 26 + 26 = 702.
  // Columns take letters or digits, rows digits alone. Text that cannot be read gives 0.
  const struct {
    int kind;
    const char *start, *count;
    int wantStart, wantCount; // 0: OK disabled
  } cases[] = {
      {adAddCols, "aa", "1", 27, 1},    {adAddCols, "AA", "2", 27, 2},
      {adAddCols, "zz", "1", 702, 1},   {adAddCols, "c", "1", 3, 1},
      {adAddCols, "12", "1", 12, 1},    {adAddCols, "A1", "1", 0, 1},
      {adAddCols, "abc", "1", 0, 1},    {adDeleteCols, "", "1", 0, 1},
      {adAddRows, "aa", "1", 0, 1},     {adAddRows, "12", "3", 12, 3},
      {adDeleteRows, " 4 ", "1", 4, 1}, {adDeleteRows, "4", "x", 4, 0},
      {adDeleteRows, "4", "0", 4, 0},   {adDeleteRows, "0", "1", 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.start) + "/" + c.count);
    TAddDelForm form(c.kind, 1, 1);
    form.StartEdit()->setText(gbk::ToQString(c.start));
    form.CountEdit()->setText(gbk::ToQString(c.count));
    EXPECT_EQ(form.Start(), c.wantStart);
    EXPECT_EQ(form.Count(), c.wantCount);
    EXPECT_EQ(form.OkButton()->isEnabled(), c.wantStart > 0 && c.wantCount > 0);
    // Only insertions ask for the side.
    EXPECT_EQ(form.BeforeButton() != nullptr, c.kind == adAddRows || c.kind == adAddCols);
  }
  // Column 28 is shown as letters, 26 + 2 giving AB.
  TAddDelForm columns(adAddCols, 28, 1);
  EXPECT_EQ(columns.windowTitle(), gbk::ToQString("增加列"));
  EXPECT_EQ(columns.StartEdit()->text(), gbk::ToQString("AB"));
  EXPECT_TRUE(testsupport::SavePicture(columns, "AddDelForm"));
}

TEST_F(AddDelForm, TheGridOperationRunsOnOk) {
  auto sheet = surface::BuildNewSheet(nullptr, "B9", model::skBasic, 3, 3, 22, 72);
  model::TRPdatagrid &grid = sheet->Grid();
  testsupport::TScriptedDialogs dialogs;
  // Queues the reply for the next dialog, so it must be called before the dialog opens. The values
  // are copied because the reply runs later.
  const auto answer = [&dialogs](const char *start, const char *count, bool before, bool ok) {
    dialogs.Then([=](QDialog &dialog) {
      auto &form = dynamic_cast<TAddDelForm &>(dialog);
      form.StartEdit()->setText(start);
      form.CountEdit()->setText(count);
      // Deletions have no side to choose, and the button is then null.
      if (form.BeforeButton())
        form.BeforeButton()->setChecked(before);
      ok ? form.accept() : form.reject();
    });
  };
  // The runs share one grid, so each size follows from the run before: 3 x 3 grows to 5 x 3, then
  // 5 x 4, and ends at 5 x 2. A cancelled dialog gives count 0, an operation the grid refuses
  // gives -1, and both leave the size alone.
  struct {
    int kind;
    const char *start, *count;
    bool before, ok;
    int wantCount, wantRows, wantCols;
  } runs[] = {
      {adAddRows, "1", "2", true, true, 2, 5, 3},       {adAddCols, "c", "1", false, true, 1, 5, 4},
      {adDeleteRows, "1", "1", false, false, 0, 5, 4},  // cancelled
      {adDeleteRows, "9", "1", false, true, -1, 5, 4},  // past the grid
      {adAddRows, "1", "70000", false, true, -1, 5, 4}, // beyond the grid's bound
      {adDeleteCols, "b", "2", false, true, 2, 5, 2},
  };
  for (const auto &r : runs) {
    SCOPED_TRACE(std::string(r.start) + "/" + r.count);
    answer(r.start, r.count, r.before, r.ok);
    // The call changes count, so each run starts with fresh variables.
    int start = 1, count = 1;
    bool before = false;
    ShowAddDelDialog(r.kind, start, count, grid, before);
    EXPECT_EQ(count, r.wantCount);
    EXPECT_EQ(grid.Rows(), r.wantRows);
    EXPECT_EQ(grid.Cols(), r.wantCols);
  }
}

} // namespace
} // namespace designer::editor::testing
