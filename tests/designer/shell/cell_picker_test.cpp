// The picking side's texts: which clicks and Shift-blocks send what, and
// that a send reaches the caller's channel with the run's token.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QThread>

#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "designer/common/command_line.h"
#include "designer/common/pick_texts.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/cell_picker.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/sheet_surface.h"
#include "platform/win/local_channel.h"
#include "samples/builder/task_builder.h"
#include "tests/support/channel_scope.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace dc = designer::common;

// Sheet R01 of 5 x 4 cells: row 1 fixed, A3 and B4 integer, B3 character,
// A4 date, C2:D3 one block, the rest floating.
std::unique_ptr<surface::TSheetSurface> PickSheet(int kind) {
  // The size is given as rows then columns, the same order as Cell(row, col) below, so Cell(3, 1)
  // is A3 and Cell(4, 2) is B4.
  auto sheet = surface::BuildNewSheet(nullptr, "R01", kind, 5, 4, 22, 72);
  model::TRPdatagrid &grid = sheet->Grid();
  // All four cells of row 1 must be fixed: the tests expect no text both for a click on A1 and for
  // the block A1:D1.
  for (int col = 1; col <= 4; ++col)
    grid.Cell(1, col)->MakeFixed("项目", false);
  grid.Cell(3, 1)->SetDataKind('I', true);
  grid.Cell(4, 2)->SetDataKind('I', true);
  grid.Cell(3, 2)->SetDataKind('C', true);
  grid.Cell(4, 1)->SetDataKind('D', true);
  // CombineRect takes columns before rows, the other way round from Cell: 3, 2, 4, 3 is column 3,
  // row 2 to column 4, row 3, which is C2:D3.
  EXPECT_TRUE(grid.CombineRect(3, 2, 4, 3));
  // The surface takes over the sheet here, so neither the pointer nor this function hands it to
  // anyone else.
  return std::make_unique<surface::TSheetSurface>(std::move(sheet), "C:\\t\\r01.rpf");
}

TEST(CellPicker, ClicksAndBlocksNameTheirCellsAsTheCallerReadsThem) {
  testsupport::EnsureApplication("designer_shell_tests");
  const auto surface = PickSheet(model::skBasic);
  struct Click {
    int row, col;
    const char *text;
  };
  // Each entry is row, column, text. Row 3, column 4 is D3; it lies in the block C2:D3, so the
  // name sent is that of its main cell C2.
  const Click clicks[] = {
      {5, 3, "R01->C5"},
      {3, 4, "R01->C2"}, // inside a block: its main cell
      {3, 2, "R01->B3"}, // a single click takes any type
      {1, 1, ""},        // fixed text
  };
  for (const Click &c : clicks)
    EXPECT_EQ(PickedCellText(*surface, c.row, c.col), c.text) << c.row << "," << c.col;
  struct Block {
    const char *block;
    const char *text;
  };
  // B4:A3 names its corners backwards. The rectangle holds A3 and B4, both integer, B3, a
  // character cell, and A4, a date, so only A3 and B4 are left. B2:D3 drops B3 for its type and
  // counts C2:D3 as C2, which leaves B2 and C2. A block with nothing to pick, a column off the
  // sheet or a missing colon gives an empty text.
  const Block blocks[] = {
      {"B4:A3", "R01->A3:B4"},                          // row by row, integer and floating only
      {"a5:b5", "R01->A5:B5"}, {"B2:D3", "R01->B2:C2"}, // the merged block once
      {"A4:B3", "R01->A3:B4"}, {"B3:B3", ""},           // only a character cell
      {"A1:D1", ""},           {"ZZZ1:A1", ""},         {"A1", ""},
  };
  for (const Block &b : blocks)
    EXPECT_EQ(PickedBlockText(*surface, b.block), b.text) << b.block;

  // C5 and A3:B4 both give a text on the basic sheet above, and the cells here are the same, so
  // the empty answers come from the sheet kind alone.
  for (int kind : {int(model::skVarLength), int(model::skStandardStat)}) {
    const auto other = PickSheet(kind);
    EXPECT_EQ(PickedCellText(*other, 5, 3), "") << kind;
    EXPECT_EQ(PickedBlockText(*other, "A3:B4"), "") << kind;
  }
}

// The caller's channel on a thread of its own, so that this thread's
// synchronous sends find it answering.
class CallerThread : public QThread {
public:
  // The channel is built inside run(), not in the constructor, so that it belongs to this thread
  // and is served by its exec() loop. It ends when quit() ends that loop.
  void run() override {
    win::TLocalChannel channel(DesignerChannelKind, [this](const std::string &text) {
      const std::lock_guard<std::mutex> lock(mutex_);
      heard_.push_back(text);
      return std::string();
    });
    // Set only once the channel stands, because the tests send as soon as they see it.
    listening_ = true;
    exec();
  }
  bool Listening() const { return listening_; }
  std::vector<std::string> Heard() {
    // The handler appends on the caller's thread, so the list is copied out under the same lock.
    // Each call returns a fresh copy.
    const std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

private:
  // Written by run() and polled from the test's thread without the mutex, hence atomic.
  std::atomic<bool> listening_ = false;
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

TEST(CellPicker, SendsGoToTheCallersChannelWithTheToken) {
  testsupport::EnsureApplication("designer_shell_tests");
  testsupport::ChannelFolderScope channels;
  dc::TDesignerCommandLine &line = dc::DesignerCommandLine();
  // The command line is one object shared by the whole process. The copy is put back at the end,
  // or later tests would run as pickers with this caller.
  const dc::TDesignerCommandLine saved = line;
  // Channels are found by process id, so this process's own id leads the sends to CallerThread's
  // channel.
  line.CallerWindow = getpid();
  line.CellPickMode = true;
  line.PickToken = "t0k";
  CallerThread caller;
  caller.start();
  while (!caller.Listening())
    QThread::msleep(5);
  const auto surface = PickSheet(model::skBasic);
  EXPECT_TRUE(SendPickedCell(*surface, 5, 3));
  // A1 is fixed and B3 is a character cell, so these two calls return false. The exact list below
  // also shows that they put nothing on the channel.
  EXPECT_FALSE(SendPickedCell(*surface, 1, 1));
  EXPECT_TRUE(SendPickedBlock(*surface, "B4:A3"));
  EXPECT_FALSE(SendPickedBlock(*surface, "B3:B3"));
  // After wait() no handler can run any more, so the list read below is complete.
  caller.quit();
  caller.wait();
  line = saved;
  EXPECT_EQ(caller.Heard(), (std::vector<std::string>{
                                "cmd=selectcell;param=R01->C5;token=t0k",
                                "cmd=selectcell;param=R01->A3:B4;token=t0k",
                            }));
  EXPECT_TRUE(dc::CarriesPickToken(caller.Heard()[0], "t0k"));
  EXPECT_FALSE(dc::CarriesPickToken("cmd=selectcell;param=R01->C5", "t0k"));
}

TEST(CellPicker, TheTokenStandsOnTheCommandLineOfAPickOnly) {
  // The arguments are built and parsed by the two real functions, so a change to the order on one
  // side alone fails here.
  const dc::TDesignerCommandLine pick =
      dc::ParseDesignerCommandLine(dc::PickerArguments("C:\\t\\A.QRP", 77, "abc"));
  EXPECT_TRUE(pick.CellPickMode);
  EXPECT_EQ(pick.CallerWindow, 77);
  EXPECT_TRUE(pick.NotifyCallerOnClose);
  EXPECT_EQ(pick.PickToken, "abc");
  // The sixth argument is there, but the mode is "edit", so it is not taken as a token.
  EXPECT_EQ(
      dc::ParseDesignerCommandLine({"C:\\t\\A.QRP", "R01", "77", "true", "edit", "abc"}).PickToken,
      "");
  // With an empty token the texts leave the token field out altogether instead of ending in
  // "token=".
  EXPECT_EQ(dc::PickReadyText(12, ""), "Readytoselect=true;myhandle=12");
  EXPECT_EQ(dc::PickCommandText("close", "", ""), "cmd=close;param=");
  // Without a token the bare word closes and the cmd form does not. With a token the bare word is
  // refused and the text built from that token is accepted.
  EXPECT_TRUE(dc::IsPickCloseRequest("close", ""));
  EXPECT_FALSE(dc::IsPickCloseRequest("close", "abc"));
  EXPECT_FALSE(dc::IsPickCloseRequest("cmd=close;param=", ""));
  EXPECT_TRUE(dc::IsPickCloseRequest(dc::PickCloseRequest("abc"), "abc"));
  EXPECT_NE(dc::NewPickToken(), dc::NewPickToken());
  EXPECT_EQ(dc::NewPickToken().size(), 32u);
}

// In a picker the sheet's own clicks reach the caller through the hub: a
// click on a numeric cell sends that cell.
TEST(CellPicker, ClicksOnThePickersSheetReachTheCaller) {
  testsupport::EnsureApplication("designer_shell_tests");
  testsupport::ChannelFolderScope channels;
  testsupport::TempDir dir;
  dc::TDesignerCommandLine &line = dc::DesignerCommandLine();
  const dc::TDesignerCommandLine saved = line;
  line.CallerWindow = getpid();
  line.CellPickMode = true;
  line.PickToken = "t0k";
  CallerThread caller;
  caller.start();
  while (!caller.Listening())
    QThread::msleep(5);

  samples::builder::BuiltTask built;
  built.name = "PICK";
  built.caption = "拾取";
  samples::builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  samples::builder::BuiltReport r01{"R01", "表一", taskmodel::rkFixed, {}, {}};
  r01.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}}, {"成本", taskmodel::dtNumeric, 14, 2, {}}};
  built.reports = {units, r01};
  const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);

  // Declared outside the block because it is compared after the frame is gone and the caller's
  // thread has stopped.
  std::string expected;
  {
    // The frame's own channel listens apart, or it would take the texts
    // meant for the caller in this same process.
    auto apart = std::make_unique<testsupport::ChannelFolderScope>();
    TMainForm form;
    // The frame's channel already stands in its own folder. Ending that scope before anything is
    // sent brings back the outer folder, where the caller listens.
    apart.reset();
    const std::unique_ptr<TTaskCommands> commands = InstallTaskCommands(form);
    // Stands before the drop, since the ready text is expected as soon as DropPaths returns. It is
    // declared after the frame and the commands it refers to, so it is destroyed before them.
    TCellPickerRun run(form, *commands);
    form.resize(900, 600);
    form.show();
    form.DropPaths({folder.string()});
    ASSERT_TRUE(run.ReadySent());
    TChildForm &window = *commands->Window();
    editor::TRPForm *sheet = window.WindowOf(*window.Task().SheetByName("R01"));
    ASSERT_NE(sheet, nullptr);
    window.ShowSheet(sheet);
    QApplication::processEvents();
    const model::TRPdatagrid &grid = sheet->Sheet().Grid();
    int row = 0, col = 0;
    // Takes the first cell, row by row, that gives a text. Both loops stop once expected is
    // filled, and row and col are set only on that hit, so they stay 0 if there is none.
    for (int r = 1; r <= grid.Rows() && expected.empty(); ++r)
      for (int c = 1; c <= grid.Cols() && expected.empty(); ++c)
        if (!(expected = PickedCellText(sheet->Surface(), r, c)).empty()) {
          row = r;
          col = c;
        }
    ASSERT_FALSE(expected.empty());
    const taskmodel::TRect cell = grid.CellRect(row, col);
    // CellRect is in sheet coordinates and the click is in the viewport's, so the scroll is taken
    // off. The 5 pixels keep the click off the cell's border: Left 72 with ScrollX 30 gives 72 + 5
    // - 30 = 47.
    const QPoint at{cell.Left + 5 - sheet->Surface().ScrollX,
                    cell.Top + 5 - sheet->Surface().ScrollY};
    QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  caller.quit();
  caller.wait();
  line = saved;
  const std::vector<std::string> heard = caller.Heard();
  ASSERT_GE(heard.size(), 2u);
  // The ready text has to come before the picked cell. Its process id is not compared, and texts
  // after the first two are let through.
  EXPECT_EQ(heard[0].rfind("Readytoselect=true;", 0), 0u) << heard[0];
  EXPECT_EQ(heard[1], "cmd=selectcell;param=" + expected + ";token=t0k");
}

} // namespace
} // namespace designer::shell
