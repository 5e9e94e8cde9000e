#include "designer/model/note_import.h"

#include <gtest/gtest.h>

#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

class NoteImport : public ModelTest {};

// Lines before any sheet and of unknown sheets or cells are passed over; a
// fixed cell and a cell covered by a merged block take no note; a merged
// block's main cell does.
TEST_F(NoteImport, NotesGoToMainDataCellsOfTheNamedSheet) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &b1 = *task.SheetByName("B1");
  ASSERT_TRUE(b1.Grid().CombineRect(2, 5, 2, 6)); // B5:B6, one block
  const auto note = [&](const char *sheet, const char *cell) {
    taskmodel::TMainCell *main = task.SheetByName(sheet)->Report().CellByRef(cell)->MainCell();
    return main->DataCell() ? main->DataCell()->EditExtras().Note.Text() : std::string("-");
  };
  int steps = 0;
  const int set = ImportNoteLines(task,
                                  "B2\t早了\r\n"
                                  "  B1  \r\n"
                                  "B2\t本期收入\r\n"
                                  "b3\t按月填写\t含税\r\n"
                                  "A2\t固定表元\r\n"
                                  "B6\t块内\r\n"
                                  "B5\t块首\r\n"
                                  "Z99\t没有\r\n"
                                  "NOSHEET\r\n"
                                  "B4\t无表\r\n"
                                  "B2\n",
                                  [&] { ++steps; });
  EXPECT_EQ(set, 3);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(note("B1", "B2"), "本期收入\r\n");
  EXPECT_EQ(note("B1", "B3"), "按月填写\t含税\r\n");
  EXPECT_EQ(note("B1", "B5"), "块首\r\n");
  EXPECT_EQ(note("B1", "B4"), "");
  EXPECT_EQ(note("B1", "A2"), "-");
  EXPECT_EQ(note("B2", "B2"), "");
}

} // namespace
} // namespace designer::model::testing
