#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/model_project.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace designer::model::testing {
namespace {

// Fixed metrics: 7 pixels a byte wide, 12 high.
class FixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 7 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

std::string SheetFile(const TRpProject &task, int index) {
  return fs::ToNative(task.SheetFileName(task.SheetCode(index)));
}

// The bytes read by the runtime's reader and written by its writer.
std::string RuntimeRewrite(TRpProject &task, const std::string &code, const std::string &bytes) {
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
  report->Name = code;
  rtl::TMemoryStream in(bytes);
  taskmodel::ReadReportFromStream(*report, in);
  rtl::TMemoryStream out;
  taskmodel::WriteReportToStream(*report, out);
  return out.TakeData();
}

// A sheet of the designer's bytes read back as the design program reads it.
std::unique_ptr<taskmodel::TReport> DesignRead(TRpProject &task, const std::string &bytes,
                                               const taskmodel::ITextMeasure *measure = nullptr) {
  std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
  rtl::TMemoryStream in(bytes);
  taskmodel::ReadReportFromStream(*report, in, taskmodel::DesignReportFileRules(measure));
  return report;
}

std::vector<taskmodel::TDataCell *> GridDataCells(taskmodel::TReport &r) {
  std::vector<taskmodel::TDataCell *> cells;
  for (int row = 0; row < r.RowCount; ++row)
    for (int col = 0; col < r.ColCount; ++col)
      if (taskmodel::TCell *cell = r.CellAt(row, col);
          cell && cell->IsMaincell() && cell->MainCell()->Kind == taskmodel::ckData)
        cells.push_back(cell->MainCell()->DataCell());
  return cells;
}

// Where two byte strings part, with what follows in each; empty when equal.
std::string FirstDifference(const std::string &a, const std::string &b) {
  if (a == b)
    return {};
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    ++at;
  return "at " + std::to_string(at) + ": " + a.substr(at, 40) + " | " + b.substr(at, 40);
}

// The bytes with the check-formula levels and digest left blank: the
// designer computes them for a file that was written without them.
std::string WithoutAuditTexts(std::string bytes) {
  for (const std::string key : {"auditTagPreSet=", "auditHash="})
    if (const std::size_t at = bytes.find(key); at != std::string::npos) {
      const std::size_t from = at + key.size();
      bytes.erase(from, bytes.find_first_of(std::string(";\0", 2), from) - from);
    }
  return bytes;
}

using SheetStream = ModelTest;

// Every sheet of the demo task and of a task of sixty sheets, opened and
// written unchanged, gives its file's bytes (but the check-formula levels
// and digest the designer computes); the runtime reads those bytes and
// writes them again alike.
TEST_F(SheetStream, UnchangedSheetsKeepTheirBytesInBothPrograms) {
  for (const std::string &folder :
       {DemoCopy(), CopyOf(BuiltOnce("sixty", WideTask(60, 20, "SIXTY")))}) {
    SCOPED_TRACE(folder);
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder));
    for (int i = 0; i < task.SheetCount(); ++i) {
      SCOPED_TRACE(task.SheetCode(i));
      const std::string file = SheetFile(task, i);
      const std::string before = testsupport::ReadFileBytes(file);
      const std::string written = task.Sheet(i)->FileBytes();
      EXPECT_EQ(FirstDifference(WithoutAuditTexts(written), WithoutAuditTexts(before)), "");
      EXPECT_EQ(FirstDifference(RuntimeRewrite(task, task.SheetCode(i), written), written), "");
    }
    task.Sheet(0)->SaveToFile(task.SheetFileName(task.SheetCode(0)));
    const std::string file = SheetFile(task, 0);
    EXPECT_TRUE(CmpSame(file, task.Sheet(0)->FileBytes()));
  }
}

// A file cut anywhere is refused: the sheet does not open, the clerk reads
// why, and the file stays as it was.
TEST_F(SheetStream, CutFilesAreRefused) {
  const std::string folder = WideCopy();
  TRpProject probe;
  ASSERT_TRUE(probe.OpenTask(0, folder));
  const std::string file = SheetFile(probe, 1);
  const std::string whole = testsupport::ReadFileBytes(file);
  for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 3) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(DesignRead(probe, whole.substr(0, cut)), rtl::EReadError);
  }
  testsupport::WriteFileBytes(file, whole.substr(0, whole.size() - 9));
  boxes.clear();
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  EXPECT_EQ(task.Sheet(1), nullptr);
  EXPECT_EQ(task.UnreadSheets(), std::vector<std::string>{task.SheetCode(1)});
  EXPECT_EQ(boxes, std::vector<std::string>{std::string(SheetLoadFailedCaption) + "|" +
                                            SheetLoadFailedText});
  EXPECT_EQ(testsupport::ReadFileBytes(file), whole.substr(0, whole.size() - 9));
}

// Character cells wider than the width byte travel in "exSize", and a
// cell narrowed again reads back narrow.
TEST_F(SheetStream, WideCharacterCells) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  taskmodel::TDataCell &cell = *GridDataCells(sheet.Report()).front();
  cell.DataType = taskmodel::dtChar;
  for (int width : {300, 255, 100, 256, 20}) {
    SCOPED_TRACE(width);
    cell.Len = width;
    const std::string bytes = sheet.FileBytes();
    EXPECT_EQ(bytes.find("exSize=300") != std::string::npos, width == 300);
    auto back = DesignRead(task, bytes);
    EXPECT_EQ(GridDataCells(*back).front()->Len, width);
    // The runtime takes the same width.
    rtl::TMemoryStream in(bytes);
    auto runtime = taskmodel::CreateReport(&task);
    taskmodel::ReadReportFromStream(*runtime, in);
    EXPECT_EQ(GridDataCells(*runtime).front()->Len, width);
  }
}

// Cells sharing an id: the later ones in reading order take the next ids
// above all, and a new cell takes one that none of them has.
TEST_F(SheetStream, RepeatedIdsBecomeUnique) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  std::vector<taskmodel::TDataCell *> cells = GridDataCells(sheet.Report());
  ASSERT_GE(cells.size(), 4u);
  int highest = 0;
  for (taskmodel::TDataCell *cell : cells)
    highest = std::max(highest, cell->Id);
  cells[1]->Id = cells[0]->Id;
  cells[3]->Id = cells[0]->Id;
  auto back = DesignRead(task, sheet.FileBytes());
  std::vector<taskmodel::TDataCell *> read = GridDataCells(*back);
  EXPECT_EQ(read[0]->Id, cells[0]->Id);
  EXPECT_EQ(read[1]->Id, highest + 1);
  EXPECT_EQ(read[2]->Id, cells[2]->Id);
  EXPECT_EQ(read[3]->Id, highest + 2);

  TRPForm reread(&task, std::move(back));
  const int fresh = reread.NextCellId();
  for (taskmodel::TDataCell *cell : GridDataCells(reread.Report()))
    EXPECT_NE(cell->Id, fresh);

  // Out of order, none repeated: every id stays.
  cells[1]->Id = highest + 5;
  cells[3]->Id = highest + 3;
  std::vector<int> ids;
  for (taskmodel::TDataCell *cell : cells)
    ids.push_back(cell->Id);
  auto unordered = DesignRead(task, sheet.FileBytes());
  std::vector<int> readIds;
  for (taskmodel::TDataCell *cell : GridDataCells(*unordered))
    readIds.push_back(cell->Id);
  EXPECT_EQ(readIds, ids);
}

// Each row's rightmost block keeps its right border and the bottom row its
// bottom one, whatever flags the grid's edits left.
TEST_F(SheetStream, BlockFlagsFollowTheGrid) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  taskmodel::TReport &r = task.Sheet(1)->Report();
  const taskmodel::TLineRecord thick{.Color = 255, .Width = 3, .Style = 0};
  for (int row = 0; row < r.RowCount; ++row)
    for (int col = 0; col < r.ColCount; ++col) {
      taskmodel::TCell *cell = r.CellAt(row, col);
      // As an edit leaves them: only the block edges.
      cell->Flags &= 0x0F;
      if (cell->IsMaincell()) {
        cell->MainCell()->Borders[taskmodel::bdRight] = thick;
        cell->MainCell()->Borders[taskmodel::bdBottom] = thick;
      }
    }
  auto back = DesignRead(task, task.Sheet(1)->FileBytes());
  for (int row = 0; row < back->RowCount; ++row)
    for (int col = 0; col < back->ColCount; ++col) {
      taskmodel::TCell *cell = back->CellAt(row, col);
      if (!cell->IsMaincell())
        continue;
      SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
      const bool rightmost = col == back->ColCount - 1;
      const bool lowest = row == back->RowCount - 1;
      EXPECT_EQ(cell->MainCell()->Borders[taskmodel::bdRight] == thick, rightmost);
      EXPECT_EQ(cell->MainCell()->Borders[taskmodel::bdBottom] == thick, lowest);
    }
}

// The dependent reports keep the form their file had; the designer's own
// sheets repeat them as a last text.
TEST_F(SheetStream, DependentReportsKeepTheirForm) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  taskmodel::TReport &r = sheet.Report();
  struct TCase {
    bool Tab, Repeated;
    std::string Tail;
  };
  const TCase cases[] = {
      {true, false, std::string("\0B2,B3\tX\0", 9)},
      {false, true, std::string("B2,B3\0B2,B3\0", 12)},
      {true, true, std::string("B2,B3\tX\0B2,B3\0", 14)},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Tail);
    r.RelationshipRps = "B2,B3";
    r.ExtraText = c.Tab ? "X" : "";
    r.DependentsTab = c.Tab;
    r.DependentsRepeated = c.Repeated;
    const std::string bytes = sheet.FileBytes();
    ASSERT_GE(bytes.size(), c.Tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - c.Tail.size()), c.Tail);
    auto back = DesignRead(task, bytes);
    EXPECT_EQ(back->RelationshipRps, "B2,B3");
    EXPECT_EQ(back->DependentsTab, c.Tab);
    EXPECT_EQ(back->DependentsRepeated, c.Repeated);
    // The runtime writes its own form: the tab, no repetition.
    const std::string runtime = RuntimeRewrite(task, sheet.SheetCode(), bytes);
    EXPECT_TRUE(
        runtime.ends_with(c.Tab ? std::string("\0B2,B3\tX\0", 9) : std::string("\0B2,B3\t\0", 8)));
  }
  std::unique_ptr<TRPForm> fresh = task.NewSheet("B99", skBasic, 2, 2);
  fresh->Report().RelationshipRps = "B1";
  const std::string bytes = fresh->FileBytes();
  EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("B1\0B1\0", 6));
}

// Head/tail cells of every kind come back with their texts, fonts and
// places; text and data cells are refitted once and stay so.
TEST_F(SheetStream, HeadCellsComeBackRefittedOnce) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  TRPForm &sheet = *task.Sheet(1);
  taskmodel::TReport &r = sheet.Report();
  r.Pictures.push_back({"7", 1, taskmodel::pkJpeg, "jpeg"});
  struct THead {
    std::uint8_t Kind;
    std::string Name, Text;
    taskmodel::TRect Rect, Expected;
  };
  const taskmodel::TRect wide{10, 20, 400, 90};
  const THead heads[] = {
      // Bottom: top + 12 + 4; right: the text and "但是" at 7 a byte.
      {taskmodel::ckText, "HH1", "标题", wide, {10, 20, 400, 36}},
      {taskmodel::ckText, "HH2", "一个很长很长的标题", {10, 20, 30, 25}, {10, 20, 10 + 7 * 22, 36}},
      {taskmodel::ckData, "HH3", "", {5, 5, 8, 8}, {5, 5, 5 + 7 * 4, 21}},
      {taskmodel::ckBlank, "HH4", "", wide, wide},
      {taskmodel::ckPicture, "HH5", "", wide, wide},
      {taskmodel::ckText, "HH6", "表尾", wide, {10, 20, 400, 36}},
  };
  for (const THead &h : heads) {
    auto head = std::make_unique<taskmodel::THeadCell>(&r);
    taskmodel::THeadMainCell &main = *head->HeadMainCell();
    main.Kind = h.Kind;
    main.Name = h.Name;
    main.Text = h.Text;
    main.Rect = main.SavedRect = h.Rect;
    main.Font.Name = "黑体";
    main.Font.Size = 16;
    if (h.Kind == taskmodel::ckPicture)
      main.PictureName = "7";
    r.Labels().AddHeadCell(std::move(head));
  }
  FixedMeasure measure;
  TShellSeams seams = ShellSeams();
  seams.HeadTextMeasure = &measure;
  SetShellSeams(seams);
  const std::string once = sheet.FileBytes();
  auto back = DesignRead(task, once, &measure);
  ASSERT_EQ(back->HeadCells.size(), std::size(heads));
  for (std::size_t i = 0; i < std::size(heads); ++i) {
    SCOPED_TRACE(heads[i].Name);
    taskmodel::THeadMainCell &main = *back->HeadCells[i]->HeadMainCell();
    EXPECT_EQ(main.Kind, heads[i].Kind);
    EXPECT_EQ(main.Name, heads[i].Name);
    EXPECT_EQ(main.Text, heads[i].Text);
    EXPECT_EQ(main.Font.Name, "黑体");
    EXPECT_EQ(main.Rect, heads[i].Expected);
  }
  EXPECT_EQ(back->HeadCells[4]->HeadMainCell()->PictureName, "7");
  // Read and written again and again, the sheet keeps its bytes.
  TRPForm again(&task, std::move(back));
  EXPECT_EQ(again.NextPictureNumber, 8);
  const std::string twice = again.FileBytes();
  TRPForm third(&task, DesignRead(task, twice, &measure));
  EXPECT_EQ(FirstDifference(third.FileBytes(), twice), "");
  EXPECT_EQ(third.Report().HeadCells[1]->HeadMainCell()->Rect, heads[1].Expected);
}

// The next picture number comes from the pictures' names that are whole
// numbers; other names leave it.
TEST_F(SheetStream, PictureNumbers) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, WideCopy()));
  struct TCase {
    std::vector<std::string> Names;
    int Next;
  };
  const TCase cases[] = {{{"3", "12", "图"}, 13}, {{"标志", "logo"}, 1}, {{}, 1}, {{"0", "-4"}, 1}};
  for (const TCase &c : cases) {
    auto report = taskmodel::CreateReport(&task);
    for (const std::string &name : c.Names)
      report->Pictures.push_back({name, 1, taskmodel::pkJpeg, "jpeg"});
    rtl::TMemoryStream stream;
    taskmodel::WriteReportToStream(*report, stream);
    TRPForm sheet(&task, DesignRead(task, stream.TakeData()));
    EXPECT_EQ(sheet.NextPictureNumber, c.Next);
  }
}

// A file whose visible byte is 3 opens with its list structure kept; the
// design program writes the byte as 1 again, the runtime keeps the 3.
TEST_F(SheetStream, TheListLockByteLocksTheSheetOnce) {
  const std::string folder = WideCopy();
  std::string plain, locked;
  {
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder));
    EXPECT_FALSE(task.Sheet(1)->ListStructureLocked);
    plain = task.Sheet(1)->FileBytes();
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
    report->Name = task.SheetCode(1);
    rtl::TMemoryStream in(plain);
    taskmodel::ReadReportFromStream(*report, in);
    EXPECT_FALSE(report->KeepListStructure);
    report->KeepListStructure = true;
    rtl::TMemoryStream out;
    taskmodel::WriteReportToStream(*report, out);
    locked = out.TakeData();
    ASSERT_NE(locked, plain);
    EXPECT_EQ(FirstDifference(RuntimeRewrite(task, task.SheetCode(1), locked), locked), "");
    testsupport::WriteFileBytes(SheetFile(task, 1), locked);
  }
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  EXPECT_TRUE(task.Sheet(1)->ListStructureLocked);
  EXPECT_EQ(
      FirstDifference(WithoutAuditTexts(task.Sheet(1)->FileBytes()), WithoutAuditTexts(plain)), "");
}

} // namespace
} // namespace designer::model::testing
