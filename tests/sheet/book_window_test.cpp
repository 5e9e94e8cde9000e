// The workbook window offscreen: switching tabs and typing into a sheet,
// the rulers and buttons, the fill-instructions button, and pictures of
// the workbook with the demo task.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <fstream>

#include "controls/header/row_col_header.h"
#include "taskmodel/hub/messenger.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace sheet {
namespace {

// Builds the window over the fixture's book and opens the task before each test. Notices collect
// in Messages and yes/no questions are answered yes, so a test can check what the user would have
// been told.
class BookWindowTest : public booktest::BookFixture {
protected:
  BookWindowTest() {
    testsupport::EnsureApplication("sheet_tests");
    window = std::make_unique<TTaskBook>(*book);
    window->ShowMessage = [this](const std::string &text) { Messages.push_back(text); };
    book->AskYesNo = [](const std::string &, const std::string &) { return true; };
    window->resize(720, 420);
    window->show();
    window->ShowTask();
  }
  // Messages is declared after window and would be destroyed first; the reset takes the window
  // down while the list its ShowMessage handler writes to still exists.
  ~BookWindowTest() override { window.reset(); }

  std::unique_ptr<TTaskBook> window;
  std::vector<std::string> Messages;
};

TEST_F(BookWindowTest, SwitchingTabsAndTypingPostsTheEdit) {
  QTabBar *tabs = window->Tabs();
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), QString::fromUtf8(u8"【DWXX】"));
  tabs->setCurrentIndex(1);
  EXPECT_EQ(book->CurrentReport()->Name, "ZB1");
  TRpSheet *view = window->CurrentView();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(tabs->tabText(1), QString::fromUtf8(u8"【ZB1】"));

  view->Model().SetCurrentCellByName("B2");
  // The first key goes to the view and opens the editor with the 3 in it; the editor takes the 21,
  // so Return leaves 321 in B2.
  QTest::keyClick(view, '3');
  ASSERT_TRUE(view->Model().IsEditing());
  QTest::keyClicks(view->Editor(), "21");
  QTest::keyClick(view->Editor(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(std::stod(Value("ZB1", "B2")), 321);
  // Return marks the record as changed; the move to the next tab posts it, and the record then
  // reads 321.0000, with four decimals.
  EXPECT_TRUE(Report("ZB1").RecordChanged);

  tabs->setCurrentIndex(2);
  EXPECT_EQ(book->CurrentReport()->Name, "ZB2");
  EXPECT_FALSE(view->isVisible());
  EXPECT_NE(PeerRecord("ZB1", "0001").find("321.0000"), std::string::npos);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(BookWindowTest, TheSheetChangedNoticeWaitsForTheQueuedEvents) {
  int told = 0;
  taskmodel::Messenger().OnSheetChanged = [&told](taskmodel::TRpSheet *) { ++told; };
  // The messenger is shared and its handler refers to the local counter. Declared after told, the
  // guard is destroyed before it, so no handler is left pointing at a dead variable.
  struct Reset {
    ~Reset() { taskmodel::Messenger().OnSheetChanged = nullptr; }
  } reset;
  // Two posts before the event loop runs make one notice: the count stays 0 until processEvents
  // and is then 1, not 2.
  book->PostSheetChanged();
  book->PostSheetChanged();
  EXPECT_EQ(told, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(book->SheetChangedPostable());
}

TEST_F(BookWindowTest, ARefusedTabChangeKeepsTheTabAndSaysWhy) {
  Report("DWXX").DataCellByRef("B2")->SetValue("");
  Report("DWXX").RecordChanged = true;
  window->Tabs()->setCurrentIndex(1);
  // A tab bar has already moved when it reports the change, so a refusal must also put it back;
  // bar and book are both checked to be on tab 0.
  EXPECT_EQ(window->Tabs()->currentIndex(), 0);
  EXPECT_EQ(book->CurrentTab(), 0);
  EXPECT_EQ(Messages, (std::vector<std::string>{"单位名称不能为空！"}));
}

TEST_F(BookWindowTest, RulersGiveWayToFrozenPanes) {
  EXPECT_TRUE(window->ColumnRuler()->isVisible());
  EXPECT_TRUE(window->RowRuler()->isVisible());
  EXPECT_TRUE(window->SelectAllButton()->isVisible());
  EXPECT_EQ(window->CurrentView()->geometry().topLeft(), QPoint(20, 20));
  // Without a fill-instructions file the report button is followed by the
  // tab strip.
  EXPECT_FALSE(window->NoteButton()->isVisible());
  EXPECT_EQ(window->Tabs()->geometry().left(), 40);
  // QRect counts bottom as top + height - 1, so a strip flush with the window's lower edge ends at
  // height() - 1.
  EXPECT_EQ(window->Tabs()->geometry().bottom(), window->height() - 1);

  book->SetFrozenPanes(1, 1);
  EXPECT_FALSE(window->ColumnRuler()->isVisible());
  EXPECT_FALSE(window->RowRuler()->isVisible());
  EXPECT_FALSE(window->SelectAllButton()->isVisible());
  EXPECT_EQ(window->CurrentView()->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(BookWindowTest, TheNoteButtonOpensOnlyDocuments) {
  const std::filesystem::path notes = folder / "_resource" / "Note";
  std::filesystem::create_directories(notes);
  struct Case {
    const char8_t *file;
    bool opens;
  } cases[] = {{u8"填报说明.txt", true}, {u8"填报说明.exe", false}};
  for (const Case &test : cases) {
    // Emptied in each round, or the text file of the first case would still be there in the
    // second.
    std::filesystem::remove_all(notes);
    std::filesystem::create_directories(notes);
    std::ofstream(notes / std::filesystem::path(test.file)) << "note";
    std::vector<std::string> opened;
    Messages.clear();
    window->OpenDocument = [&opened](const std::string &path) {
      opened.push_back(path);
      return true;
    };
    window->ShowTask();
    // Both files bring up the button and push the tabs from 40 to 60; the click tells them apart,
    // opening the .txt and answering the .exe with one message.
    ASSERT_TRUE(window->NoteButton()->isVisible()) << test.opens;
    EXPECT_EQ(window->Tabs()->geometry().left(), 60);
    window->NoteButton()->click();
    EXPECT_EQ(opened.size(), test.opens ? 1u : 0u);
    EXPECT_EQ(Messages.size(), test.opens ? 0u : 1u);
  }
}

using booktest::BookDemoWindow;

TEST_F(BookDemoWindow, TheDemoTasksWorkbookIsPainted) {
  ASSERT_EQ(window->Tabs()->count(), static_cast<int>(demo.reports.size()));
  for (int i = 0; i < window->Tabs()->count(); ++i) {
    window->Tabs()->setCurrentIndex(i);
    ASSERT_EQ(model.CurrentTab(), i);
    taskmodel::TReport &report = *model.CurrentReport();
    if (!report.IsPlanar() && !report.DataCells.empty()) {
      EXPECT_FALSE(report.DataCells.front()->Value().empty()) << report.Name;
    }
    EXPECT_TRUE(testsupport::SavePicture(*window, "book_demo_" + report.Name));
  }
}

TEST_F(BookDemoWindow, RowsTypedIntoTheProductListArePostedWhenTheTabChanges) {
  // The product list is taken to be the last tab; the name check below stops the test if it is
  // not.
  const int products = window->Tabs()->count() - 1;
  window->Tabs()->setCurrentIndex(products);
  ASSERT_EQ(model.CurrentReport()->Name, "CPMX");
  auto *grid = dynamic_cast<TBookVarGrid *>(model.CurrentSheet()->Grid.get());
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(grid->Pane(), nullptr);
  EXPECT_TRUE(grid->Pane()->isVisible());

  grid->Pane()->Grid().SetCellText(0, 0, "产品丙");
  grid->Pane()->Grid().SetCellText(0, 2, "42");
  EXPECT_TRUE(model.HasModifiedSheet());
  EXPECT_TRUE(testsupport::SavePicture(*window, "book_demo_CPMX_rows"));
  // Leaving the tab posts the typed rows: the modified state goes from true to false, and 42 reads
  // back as 42.0000.
  window->Tabs()->setCurrentIndex(0);
  EXPECT_EQ(model.CurrentTab(), 0);
  EXPECT_FALSE(model.HasModifiedSheet());
  const std::string rows = session.PeerRows("CPMX");
  EXPECT_NE(rows.find("产品丙"), std::string::npos) << rows;
  EXPECT_NE(rows.find("42.0000"), std::string::npos) << rows;
}

} // namespace
} // namespace sheet
