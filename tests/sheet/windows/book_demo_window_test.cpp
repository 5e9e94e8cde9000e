// The demo workbook's window: copy, paste and select-all on a
// variable-length table (without a range selection they work on the rows),
// fitting a column to its texts from the ruler, and the fill-instructions
// export from the tab strip's menu.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <QMenu>

#include "controls/header/row_col_header.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "sheet/model/audits/report_fill_notes.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/desktop/desktop_files.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using BookDemo = booktest::BookDemoWindow;

TEST_F(BookDemo, LinesPastedWithoutARangeBecomeRowsThatSelectAllMarksAndCopies) {
  window->Tabs()->setCurrentIndex(window->Tabs()->count() - 1);
  sheet::model::TBookSheet &sheet = *model.CurrentSheet();
  ASSERT_EQ(sheet.Report->Name, "CPMX");
  auto *rows = dynamic_cast<TBookVarGrid *>(sheet.Grid.get());
  ASSERT_TRUE(rows && rows->Pane());
  sheet::model::TRpDBGrid &grid = rows->Pane()->Grid();
  const int dataRow = sheet.Report->DataRowIndex();

  // A press in the rows takes the sheet's selection away.
  sheet.Model->SetCurrentCell(sheet.Report->CellAt(0, 0)->MainCell());
  QTest::mousePress(&rows->Pane()->View(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(sheet.Report->Selection.RowSpan, 0);
  sheet.Model->PasteText("产品甲\t10\t100\r\n产品乙\t20\t200\r\n");
  EXPECT_EQ(grid.Dataview().Count(), 2);
  EXPECT_EQ(sheet.Report->CellAt(dataRow, 0)->MainCell()->DataCell()->Value(), "");
  const std::string stored = session.PeerRows("CPMX");
  EXPECT_NE(stored.find("产品乙"), std::string::npos) << stored;

  // Select-all marks the rows; the corner button takes them off again.
  sheet.Model->SelectAll();
  EXPECT_EQ(grid.SelectedRecords().size(), 2u);
  EXPECT_EQ(sheet.Model->CopyText(), "产品甲\t10\t100\t0\r\n产品乙\t20\t200\t0\r\n");
  window->SelectAllButton()->click();
  EXPECT_TRUE(grid.SelectedRecords().empty());
  window->SelectAllButton()->click();
  EXPECT_EQ(grid.SelectedRecords().size(), 2u);
}

TEST_F(BookDemo, ADoubleClickOnAColumnDividerFitsTheColumnToItsTexts) {
  taskmodel::TReport &report = *model.CurrentReport();
  controls::TRowColHeader *ruler = window->ColumnRuler();
  ASSERT_TRUE(ruler->isVisible());
  const int before = report.Geometry().ColWidthPixels(0);
  const int divider = ruler->GetLeadingSize() + ruler->GetItemSize(0) - 1;
  QTest::mouseDClick(ruler, Qt::LeftButton, {}, QPoint(divider, 10));
  EXPECT_TRUE(report.DefinitionChanged);
  EXPECT_NE(report.Geometry().ColWidthPixels(0), before);
  EXPECT_EQ(ruler->GetItemSize(0), report.Geometry().ColWidthPixels(0));
}

// Answers the export's dialogs from a script and keeps what was asked.
struct NotesScript : sheet::model::INotesExportPrompts {
  std::string chosen;
  bool answer = true;
  std::vector<std::string> proposed, questions, messages, opened;
  std::string ChooseSaveFile(const std::string &path, const std::string &filter,
                             const std::string &extension) override {
    proposed.push_back(path + "|" + filter + "|" + extension);
    return chosen;
  }
  bool AskYesNo(const std::string &text) override {
    questions.push_back(text);
    return answer;
  }
  void ShowMessage(const std::string &text) override { messages.push_back(text); }
  void OpenFile(const std::string &path) override { opened.push_back(path); }
};

TEST_F(BookDemo, TheTabStripsMenuExportsTheFillInstructionsAsTextAndDocument) {
  testsupport::TempDir dir;
  NotesScript script;
  window->NotesPrompts = &script;
  const std::string task = session.task->TaskName;
  ASSERT_EQ(window->TabMenu()->actions().size(), 2);
  window->TabMenu()->popup(window->Tabs()->mapToGlobal(QPoint(10, 5)));
  EXPECT_TRUE(testsupport::SavePicture(*window->TabMenu(), "book_tab_menu"));
  window->TabMenu()->hide();

  // Cancelled in the dialog: nothing is written or asked.
  window->TabMenu()->actions()[0]->trigger();
  ASSERT_EQ(script.proposed.size(), 1u);
  EXPECT_EQ(script.proposed[0],
            taskmodel::DesktopFolderPath() + "\\" + task + "填报说明.txt|文本文件（*.txt）|.txt");
  EXPECT_TRUE(script.questions.empty());

  // A name without the extension gets it; the file is offered for viewing.
  script.chosen = fs::FromNative(dir.file("Notes"));
  window->TabMenu()->actions()[0]->trigger();
  const std::string text = testsupport::ReadFileBytes(dir.file("Notes.txt"));
  EXPECT_TRUE(text.starts_with(demo.reports.front().name + "\r\n")) << text;
  ASSERT_EQ(script.questions.size(), 1u);
  EXPECT_EQ(script.questions[0],
            "已经成功存为" + gbk::FromUtf8(dir.file("Notes.txt")) + ",要马上查看吗?");
  EXPECT_EQ(script.opened, (std::vector<std::string>{script.chosen + ".txt"}));

  // An existing file stays unless the user agrees to overwrite it.
  testsupport::WriteFileBytes(dir.file("Notes.txt"), "old");
  script.answer = false;
  window->TabMenu()->actions()[0]->trigger();
  EXPECT_EQ(script.questions.back(), task + "填报说明已存在，你确定要覆盖吗?");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("Notes.txt")), "old");

  // The document reads back with python3-docx: one numbered heading per
  // data report.
  script.answer = true;
  script.chosen = fs::FromNative(dir.file("Notes.docx"));
  window->TabMenu()->actions()[1]->trigger();
  EXPECT_EQ(script.opened.back(), script.chosen);
  const std::string reader = dir.file("read.py");
  testsupport::WriteFileBytes(reader,
                              "import sys, docx\n"
                              "d = docx.Document(sys.argv[1])\n"
                              "print(sum(1 for p in d.paragraphs if p.text.startswith('(')))\n");
  EXPECT_EQ(testsupport::RunCommandOutput(testsupport::PythonPath() + " " + reader + " " +
                                          dir.file("Notes.docx")),
            std::to_string(demo.reports.size()) + "\n");
}

} // namespace
} // namespace sheet
