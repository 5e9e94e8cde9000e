// Report sheets from workbooks and back: worksheets openpyxl and xlwt
// wrote read into grids, sheets written as workbooks read back with
// openpyxl, and the three Excel commands driven through the frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "designer/common/command_line.h"
#include "designer/model/forms/new_task.h"
#include "designer/model/forms/new_task_forms.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/excel/excel_commands.h"
#include "designer/shell/excel/excel_reader_form.h"
#include "designer/shell/excel/sheet_from_workbook.h"
#include "designer/shell/excel/sheet_to_workbook.h"
#include "designer/shell/main_form.h"
#include "designer/shell/open_dialog.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "platform/xls/workbook_reader.h"
#include "runtime/commands/small_commands.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell::excel {
namespace {

namespace builder = samples::builder;
using taskmodel::TLineRecord;

const std::string Script = SYS_SOURCE_DIR "/tests/designer/shell/excel_workbooks.py";

// Ten pixels a byte, whatever the font.
class TFixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return static_cast<int>(text.size()) * 10;
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

TLineRecord Line(int width, int style, std::int32_t color = 0) {
  return TLineRecord{color, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(style)};
}

TEST(ExcelSheetRules, SizesLinesNamesAndTexts) {
  // Points to pixels plus two, halves to the even neighbour.
  EXPECT_EQ(RowPixelsOfPoints(15), 22);
  EXPECT_EQ(RowPixelsOfPoints(0.375), 2); // 0.5 → 0
  EXPECT_EQ(RowPixelsOfPoints(1.125), 4); // 1.5 → 2
  EXPECT_EQ(ColumnPixelsOfWidth(8.38), 73);
  EXPECT_EQ(SystemColorOf(0x112233), 0x332211);

  struct Case {
    std::uint8_t style;
    TLineRecord workbook, import;
  };
  const TLineRecord frame = Line(2, 0);
  for (const Case &c : std::initializer_list<Case>{
           {xls::lsNone, Line(1, 0), Line(2, 0)}, // no line: thin; the import keeps the frame
           {xls::lsThin, Line(1, 0), Line(1, 0)},
           {xls::lsMedium, Line(2, 0), Line(1, 0)},
           {xls::lsDashed, Line(1, 1), Line(1, 1)},
           {xls::lsDotted, Line(1, 0), Line(1, 2)},
           {xls::lsThick, Line(3, 0), Line(3, 0)},
           {xls::lsDouble, Line(3, 0), Line(1, 0)},
           {xls::lsHair, Line(1, 0), Line(1, 0)},
           {xls::lsMediumDashed, Line(1, 1), Line(1, 1)},
           {xls::lsDashDot, Line(1, 3), Line(1, 3)},
           {xls::lsMediumDashDotDot, Line(1, 4), Line(1, 4)},
           {xls::lsSlantDashDot, Line(2, 0), Line(1, 0)},
       }) {
    EXPECT_EQ(WorkbookSideLine({c.style, 0}), c.workbook) << int(c.style);
    EXPECT_EQ(ImportSideLine({c.style, 0}, frame), c.import) << int(c.style);
  }
  // A white line of the file is black; other colours turn to the system's.
  EXPECT_EQ(ImportSideLine({xls::lsThin, 0xFFFFFF}, frame).Color, 0);
  EXPECT_EQ(ImportSideLine({xls::lsThin, 0x0000FF}, frame).Color, 0xFF0000);

  // Written: width 0 is no line whatever the pen; a dot is no line.
  EXPECT_EQ(PageSideOf(Line(1, 0)).Style, xls::lsThin);
  EXPECT_EQ(PageSideOf(Line(2, 0)).Style, xls::lsMedium);
  EXPECT_EQ(PageSideOf(Line(3, 0)).Style, xls::lsThick);
  EXPECT_EQ(PageSideOf(Line(0, 1)).Style, xls::lsNone);
  EXPECT_EQ(PageSideOf(Line(1, 2)).Style, xls::lsNone);
  EXPECT_EQ(PageSideOf(Line(1, 5)).Style, xls::lsNone);
  EXPECT_EQ(PageSideOf(Line(1, 1)).Style, xls::lsDashed);
  EXPECT_EQ(PageSideOf(Line(2, 3)).Style, xls::lsMediumDashDot);

  EXPECT_EQ(ToExcelLineBreaks("a\r\nb\r\r\nc"), "a\nb\nc");
  EXPECT_EQ(SheetKindOfName("变长表"), 1);
  EXPECT_EQ(SheetKindOfName("固定统计分析表"), 2);
  EXPECT_EQ(SheetKindOfName("另一种"), 2);
  EXPECT_EQ(ImportedText(0), "成功导入0张表!");
  EXPECT_EQ(OpeningPageText(2, 5), "共5页，正在打开第2页...");
  EXPECT_EQ(SavingPageText(1, 3), "共3页，正在保存第1页...");
  EXPECT_EQ(WorkbookPathOf("C:\\a\\b.XLS"), "C:\\a\\b.XLSx");
  EXPECT_EQ(WorkbookPathOf("C:\\a\\b"), "C:\\a\\b.xlsx");
}

// A task whose database structure is locked offers only 固定统计分析表.
TEST(ExcelReaderForm, ALockedTaskOffersOnlyStatisticsSheets) {
  testsupport::EnsureApplication("designer_shell_tests");
  TfrmExcelReader form({"甲", "乙"}, false);
  QTableWidget &grid = *form.Grid();
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(gbk::FromQString(grid.item(row, 2)->text()), "固定统计分析表");
    EXPECT_FALSE(grid.item(row, 2)->flags() & Qt::ItemIsEditable);
  }
  EXPECT_EQ(form.KindOf("乙"), model::skStandardStat);
  form.MarkAll(false);
  EXPECT_FALSE(form.Accepts("甲"));
  form.findChild<QPushButton *>(QStringLiteral("Button3"))->click();
  EXPECT_TRUE(form.Accepts("甲") && form.Accepts("乙"));
  EXPECT_FALSE(form.Accepts("丙"));
}

builder::BuiltTask ExcelTask() {
  builder::BuiltTask task;
  task.name = "EXCEL";
  task.caption = "表样";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}};
  builder::BuiltReport data{"B1", "资产", taskmodel::rkFixed, {{"年初数"}, {"期末数"}}, {}};
  task.reports = {units, data};
  return task;
}

class ExcelSheetsTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    testsupport::RunCommandOutput(testsupport::PythonPath() + " " + Script + " '" +
                                  dir.path().string() + "'");
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    excel = InstallExcelCommands(*form, *commands);
    SetTaskCheck([](model::TRpProject &) { return true; });
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", ExcelTask());
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
  }
  void TearDown() override {
    SetTaskCheck(nullptr);
    excel.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }
  model::TRpProject &Task() { return commands->Window()->Task(); }
  std::string Path(const std::string &name) const { return fs::FromNative(dir.file(name)); }
  // What openpyxl reads of a written workbook, a line each (GBK).
  std::string Dump(const std::string &name) const {
    return testsupport::RunCommandOutput(testsupport::PythonPath() + " " + Script + " dump '" +
                                         dir.file(name) + "'");
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<TExcelCommands> excel;
};

std::uint8_t Edges(model::TRPdatagrid &grid, int row, int col) {
  return grid.Cell(row, col)->Edges();
}
const TLineRecord &Side(model::TRPdatagrid &grid, int row, int col, int side) {
  return grid.Cell(row, col)->MainCell()->Main()->Borders[static_cast<std::size_t>(side)];
}

// The workbook filling from A1 with merged edges, the neighbour rule,
// fonts, alignments, sizes and texts spread over empty cells.
TEST_F(ExcelSheetsTest, AWorksheetBecomesAGridFromA1) {
  const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path("layout.xlsx"));
  const xls::TReadSheet &read = book.Sheet(0);
  const TFixedMeasure measure;
  std::unique_ptr<model::TRPForm> sheet = SheetFromWorksheet(&Task(), "B9", 0, read, &measure);
  model::TRPdatagrid &grid = sheet->Grid();
  ASSERT_EQ(grid.Rows(), 6);
  ASSERT_EQ(grid.Cols(), 8);
  std::string where;
  EXPECT_TRUE(grid.EdgesValid(where)) << where;
  // B2:D4, and G5:H6 in the last rows and columns.
  EXPECT_EQ(Edges(grid, 2, 2), 10);
  EXPECT_EQ(Edges(grid, 3, 3), 0);
  EXPECT_EQ(Edges(grid, 4, 4), 5);
  EXPECT_EQ(Edges(grid, 2, 4), 6);
  EXPECT_EQ(Edges(grid, 6, 8), 5);
  EXPECT_EQ(Edges(grid, 5, 8), 6);

  model::TRPCell &title = *grid.Cell(1, 1);
  EXPECT_EQ(title.Kind(), model::ckFixed);
  EXPECT_EQ(title.Text(), "标题 ");
  const taskmodel::TCellFont &font = title.Main()->Font;
  EXPECT_EQ(font.Name, "黑体");
  EXPECT_EQ(font.Size, 14);
  EXPECT_EQ(font.Style, taskmodel::fsBold | taskmodel::fsItalic);
  EXPECT_EQ(font.Color, 0x0000FF);
  EXPECT_EQ(grid.Cell(2, 2)->Text(), "合并");
  EXPECT_EQ(grid.Cell(2, 2)->Layout().Horizontal(), 2);
  EXPECT_EQ(grid.Cell(2, 2)->Layout().Vertical(), 4);
  // A number in general alignment is left, and becomes a fixed text.
  EXPECT_EQ(grid.Cell(2, 5)->Text(), "12.5");
  EXPECT_EQ(grid.Cell(2, 5)->Layout().Horizontal(), 0);
  EXPECT_EQ(grid.Cell(2, 5)->Layout().Vertical(), 6);
  EXPECT_EQ(grid.Cell(1, 2)->Kind(), model::ckDataCell);

  // The grid draws inner lines from the left and top sides. G2's left
  // takes F2's thick right, F3's top F2's double bottom (thick); F3's
  // dashed left; F4's top F3's dotted bottom (thin solid); a side without
  // a line is thin.
  EXPECT_EQ(Side(grid, 2, 7, taskmodel::bdLeft), Line(3, 0));
  EXPECT_EQ(Side(grid, 3, 6, taskmodel::bdTop), Line(3, 0));
  EXPECT_EQ(Side(grid, 3, 6, taskmodel::bdLeft), Line(1, 1));
  EXPECT_EQ(Side(grid, 4, 6, taskmodel::bdTop), Line(1, 0));
  EXPECT_EQ(Side(grid, 1, 2, taskmodel::bdLeft), Line(1, 0));
  EXPECT_EQ(Side(grid, 6, 7, taskmodel::bdBottom), Line(1, 0)); // the outer frame

  EXPECT_EQ(grid.RowHeight(2), RowPixelsOfPoints(30));
  EXPECT_EQ(grid.RowHeight(1), RowPixelsOfPoints(15));
  EXPECT_EQ(grid.ColWidth(2), ColumnPixelsOfWidth(read.Layout().ColumnWidth(1)));
  EXPECT_GT(grid.ColWidth(2), grid.ColWidth(1));
  // F4's long text takes in G4 and H4.
  EXPECT_EQ(Edges(grid, 4, 6), model::edLeft | model::edTop | model::edBottom);
  EXPECT_EQ(Edges(grid, 4, 8), model::edRight | model::edTop | model::edBottom);

  // One stray cell far down: refused with the worksheet's name and size.
  const xls::TReadBook big = xls::TReadBook::ReadWithLayout(Path("big.xlsx"));
  const xls::TSheetLayout &layout = big.Sheet(0).Layout();
  const std::string fault = AreaFault(big.Sheet(0), layout.LastRow + 1, layout.LastCol + 1);
  EXPECT_NE(fault.find("大表"), std::string::npos) << fault;
  EXPECT_NE(fault.find("70000行3列"), std::string::npos) << fault;
  EXPECT_TRUE(AreaFault(read, 6, 8).empty());
}

// The .xls import: the used area only, labels fixed and numbers data,
// the file's heights and widths, its line table, and a variable-length
// table's header rows with two data rows.
TEST_F(ExcelSheetsTest, AnXlsWorksheetBecomesASheetOfItsKind) {
  const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path("import.xls"));
  ASSERT_EQ(book.SheetCount(), 3);
  EXPECT_TRUE(book.Sheet(2).Layout().Empty()); // not offered
  const TFixedMeasure measure;
  std::unique_ptr<model::TRPForm> sheet =
      ImportWorksheet(&Task(), "B9", model::skBasic, book.Sheet(0), measure);
  model::TRPdatagrid &grid = sheet->Grid();
  ASSERT_EQ(grid.Rows(), 8); // C3:F10
  ASSERT_EQ(grid.Cols(), 4);
  model::TRPCell &label = *grid.Cell(1, 1);
  EXPECT_EQ(label.Kind(), model::ckFixed);
  EXPECT_EQ(label.Text(), "  项目 ");
  EXPECT_EQ(label.Main()->Font.Name, "黑体");
  EXPECT_EQ(label.Main()->Font.Size, 14);
  EXPECT_EQ(label.Main()->Font.Style, taskmodel::fsBold);
  EXPECT_EQ(label.Layout().Horizontal(), 2);
  EXPECT_EQ(label.Layout().Vertical(), 4);
  EXPECT_EQ(grid.Cell(1, 2)->Kind(), model::ckDataCell); // 12.5
  EXPECT_EQ(grid.Cell(2, 1)->Kind(), model::ckDataCell); // the text "12.5"
  EXPECT_EQ(Edges(grid, 3, 1), 10);                      // C5:D6
  EXPECT_EQ(Edges(grid, 4, 2), 5);
  EXPECT_EQ(grid.Cell(3, 1)->Layout().Horizontal(), 1);
  EXPECT_EQ(Side(grid, 1, 1, taskmodel::bdLeft).Width, 2); // the first column
  // E4: dashed left, dotted right (drawn as F4's left though F4 has no
  // record), thick bottom (E5's top); E6's own double top is thin.
  EXPECT_EQ(Side(grid, 2, 3, taskmodel::bdLeft), Line(1, 1));
  EXPECT_EQ(Side(grid, 2, 4, taskmodel::bdLeft), Line(1, 2));
  EXPECT_EQ(Side(grid, 3, 3, taskmodel::bdTop), Line(3, 0));
  EXPECT_EQ(Side(grid, 4, 3, taskmodel::bdTop), Line(1, 0));
  EXPECT_EQ(grid.RowHeight(1), 40); // 600 twentieths
  EXPECT_EQ(grid.RowHeight(2), 17); // 255
  // Columns A to E share one record: C, D and E take it, F keeps 72.
  const int width = RoundEven(10 * 3000 / 256.0);
  EXPECT_EQ(grid.ColWidth(1), width);
  EXPECT_EQ(grid.ColWidth(3), width);
  EXPECT_EQ(grid.ColWidth(4), 72);

  std::unique_ptr<model::TRPForm> records =
      ImportWorksheet(&Task(), "B10", model::skVarLength, book.Sheet(1), measure);
  model::TRPdatagrid &table = records->Grid();
  ASSERT_EQ(table.Rows(), 4); // two header rows, two added
  EXPECT_EQ(table.Cell(2, 1)->Text(), "小计");
  EXPECT_EQ(table.Cell(3, 1)->Kind(), model::ckDataCell);
  EXPECT_EQ(table.Cell(4, 2)->Kind(), model::ckDataCell);
}

// "读取Excel表样" through the frame: the workbook chosen, one worksheet
// ticked as a 变长表, the count told, the sheet in the task.
TEST_F(ExcelSheetsTest, ImportCommandMakesTheTickedSheets) {
  const int before = Task().SheetCount();
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &open = static_cast<TOpenForm &>(dialog);
        open.FileNameBox()->setText(QString::fromStdString(dir.file("import.xls")));
        open.OpenBtnClick();
      })
      .Then([](QDialog &dialog) {
        auto &reader = dynamic_cast<TfrmExcelReader &>(dialog);
        EXPECT_EQ(gbk::FromQString(reader.windowTitle()), ExcelReaderCaption);
        QTableWidget &grid = *reader.Grid();
        ASSERT_EQ(grid.rowCount(), 2); // the empty worksheet is not offered
        EXPECT_EQ(gbk::FromQString(grid.item(0, 2)->text()), "基本表");
        reader.findChild<QPushButton *>(QStringLiteral("Button4"))->click();
        emit grid.cellClicked(1, 0);
        grid.item(1, 2)->setText(gbk::ToQString("变长表"));
        EXPECT_FALSE(reader.Accepts("甲表"));
        EXPECT_TRUE(reader.Accepts("乙表"));
        EXPECT_TRUE(testsupport::SavePicture(dialog, "TfrmExcelReader"));
        reader.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
      })
      .Then([](QDialog &box) { box.accept(); });
  form->RunCommand("AReadExcel");
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "成功导入1张表!");
  ASSERT_EQ(Task().SheetCount(), before + 1);
  model::TRPForm &made = *Task().Sheet(before);
  EXPECT_EQ(made.Report().Alias, "乙表");
  EXPECT_EQ(made.SheetKind(), model::skVarLength);
  EXPECT_EQ(made.Grid().Rows(), 4);
  EXPECT_EQ(commands->Window()->CurrentSheetWindow()->Sheet().SheetCode(), made.SheetCode());
}

// "保存任务为Excel的Book": one worksheet per sheet, named by code and
// name; a title row from the largest header text; merges, borders and
// fonts; data cells described in the display mode (field names red).
TEST_F(ExcelSheetsTest, WrittenBookReadsBackWithOpenpyxl) {
  const xls::TReadBook book = xls::TReadBook::ReadWithLayout(Path("layout.xlsx"));
  std::unique_ptr<model::TRPForm> sheet =
      SheetFromWorksheet(&Task(), "B9", 0, book.Sheet(0), nullptr);
  sheet->Report().Alias = "简表";
  sheet->DisplayMode = 8;
  auto head = std::make_unique<taskmodel::THeadCell>(&sheet->Report());
  taskmodel::TMainCell &small = *head->MainCell();
  small.Text = "小字";
  auto big = std::make_unique<taskmodel::THeadCell>(&sheet->Report());
  big->MainCell()->Text = "资产负债表";
  big->MainCell()->Font.Size = 20;
  sheet->Report().HeadCells.push_back(std::move(head));
  sheet->Report().HeadCells.push_back(std::move(big));
  model::TRPForm &listed = *sheet;
  Task().AddSheet(std::move(sheet));

  std::string opened;
  runtime::SetDesktopOpener([&](const std::string &address, bool) {
    opened = address;
    return true;
  });
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &save = static_cast<TOpenForm &>(dialog);
        save.FileNameBox()->setText(QString::fromStdString(dir.file("book.xls")));
        save.OpenBtnClick();
      })
      .Then(
          [](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
  form->RunCommand("SaveExcelAs");
  runtime::SetDesktopOpener(nullptr);
  EXPECT_TRUE(gbk::FromQString(dialogs.texts.at(1)).starts_with("已经成功的导出"));
  EXPECT_NE(opened.find("book.xlsx"), std::string::npos) << opened;
  const std::string dump = Dump("book.xlsx");
  const auto has = [&](const std::string &line) {
    EXPECT_NE(dump.find(line), std::string::npos) << gbk::ToQString(line).toStdString();
  };
  for (int i = 0; i < Task().SheetCount(); ++i)
    has("sheet|" + PageSheetName(*Task().Sheet(i)));
  has("sheet|B9(简表)");
  has("merge|B9(简表)|A1:H1");
  has("merge|B9(简表)|B3:D5");
  has("merge|B9(简表)|G6:H7");
  has("height|B9(简表)|1|40");
  has("cell|B9(简表)|A1|资产负债表|宋体|20|0|FF000000|center|center|-,-,-,-\n");
  // The title's trimmed text in 黑体 14 bold; a data cell's cell name in red.
  has("cell|B9(简表)|A2|标题|黑体|14|1|FF000000|left|None|thin,thin,-,-\n");
  has("cell|B9(简表)|A3|A2|");
  has("|FFFF0000|left|None|thin,thin,-,-\ncell|B9(简表)|B3|合并|");
  // G3's left is F2's thick right; the last column's right, the last
  // row's bottom.
  has("cell|B9(简表)|G3|右邻|Calibri|11|0|FF000000|left|None|thick,thin,-,-\n");
  has("|H3|H2|");
  has("|thin,thin,thin,-\n");
  has("|G6|G5|");
  EXPECT_EQ(listed.Grid().Rows(), 6);
}

// "保存当前表样为Excel的Sheet": the sheet being edited alone, under the
// name the clerk typed with ".xlsx" added; declining to look opens nothing.
TEST_F(ExcelSheetsTest, TheCurrentSheetAloneIsWritten) {
  TChildForm &window = *commands->Window();
  window.ShowSheet(window.WindowOf(*Task().SheetByName("B1")));
  bool opened = false;
  runtime::SetDesktopOpener([&](const std::string &, bool) { return opened = true; });
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &save = static_cast<TOpenForm &>(dialog);
        save.FileNameBox()->setText(QString::fromStdString(dir.file("one")));
        save.OpenBtnClick();
      })
      .Then([](QDialog &box) { static_cast<QMessageBox &>(box).button(QMessageBox::No)->click(); });
  form->RunCommand("SaveAsASheet");
  runtime::SetDesktopOpener(nullptr);
  EXPECT_FALSE(opened);
  const std::string dump = Dump("one.xlsx");
  EXPECT_EQ(dump.find("sheet|B1(资产)\n"), 0u);
  EXPECT_EQ(dump.find("sheet|", 1), std::string::npos);
}

// Texts keep single line feeds and lose their outer blanks; a blank text
// writes nothing. A stopped or failed write leaves no file.
TEST_F(ExcelSheetsTest, WrittenTextsAndWritesThatDoNotFinish) {
  model::TRPForm &sheet = *Task().SheetByName("B1");
  model::TRPdatagrid &grid = sheet.Grid();
  grid.Cell(1, 1)->MakeFixed(" 甲\r\n乙 ", false);
  grid.Cell(1, 2)->MakeFixed("   ", false);
  ASSERT_GE(grid.Rows(), 2);
  grid.Cell(2, 1)->MakeFixed("\t丙\n丁 ", false);
  ASSERT_TRUE(WriteWorkbook({&sheet}, Path("texts.xlsx")));
  const std::string dump = Dump("texts.xlsx");
  EXPECT_NE(dump.find("|A1|甲\n乙|"), std::string::npos);
  EXPECT_NE(dump.find("|B1||"), std::string::npos);
  EXPECT_NE(dump.find("|A2|丙\n丁|"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("sheet|B1(资产)\n"), 0u);

  TWriteProgress stop;
  stop.Cell = [](int cell, int) { return cell == 0; };
  EXPECT_FALSE(WriteWorkbook({&sheet}, Path("stopped.xlsx"), stop));
  EXPECT_FALSE(std::filesystem::exists(dir.file("stopped.xlsx")));
  EXPECT_THROW(WriteWorkbook({&sheet}, Path("missing/book.xlsx")), rtl::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

// The worksheet's name, a broken workbook and an area beyond the grid
// bounds are told; nothing is made of them.
TEST_F(ExcelSheetsTest, ImportRefusesDamagedAndOversizedWorkbooks) {
  const int before = Task().SheetCount();
  std::ofstream(dir.file("bad.xls")) << "no workbook at all";
  const auto pick = [&](const std::string &name) {
    return [this, name](QDialog &dialog) {
      auto &open = static_cast<TOpenForm &>(dialog);
      open.FileNameBox()->setText(QString::fromStdString(dir.file(name)));
      open.OpenBtnClick();
    };
  };
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(pick("bad.xls")).Then([](QDialog &box) { box.accept(); });
    form->RunCommand("AReadExcel");
    ASSERT_EQ(dialogs.texts.size(), 2u);
    EXPECT_TRUE(gbk::FromQString(dialogs.texts[1]).starts_with("不能读取Excel文件"));
  }
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(pick("big.xlsx"))
        .Then([](QDialog &dialog) {
          dialog.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        })
        .Then([](QDialog &box) { box.accept(); })  // the size
        .Then([](QDialog &box) { box.accept(); }); // 0 made
    form->RunCommand("AReadExcel");
    ASSERT_EQ(dialogs.texts.size(), 4u);
    const std::string refusal = gbk::FromQString(dialogs.texts[2]);
    EXPECT_NE(refusal.find("大表"), std::string::npos);
    EXPECT_NE(refusal.find("70000行"), std::string::npos);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), ImportedText(0));
  }
  EXPECT_EQ(Task().SheetCount(), before);
}

// A typed name of no file keeps the open dialog up; a workbook that goes
// between choosing and reading is told missing; nothing is made.
TEST_F(ExcelSheetsTest, AWorkbookGoneAfterChoosingIsToldMissing) {
  const int before = Task().SheetCount();
  std::filesystem::copy_file(dir.file("import.xls"), dir.file("gone.xls"));
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([this](QDialog &dialog) {
        auto &open = static_cast<TOpenForm &>(dialog);
        open.FileNameBox()->setText(QString::fromStdString(dir.file("none.xls")));
        open.OpenBtnClick();
        EXPECT_EQ(open.result(), 0) << "no file of that name: still choosing";
        open.FileNameBox()->setText(QString::fromStdString(dir.file("gone.xls")));
        open.OpenBtnClick();
        std::filesystem::remove(dir.file("gone.xls"));
      })
      .Then([](QDialog &box) { box.accept(); });
  form->RunCommand("AReadExcel");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), ExcelFileMissingText);
  EXPECT_EQ(Task().SheetCount(), before);
}

// "读入整个Book成报表任务" with the Excel commands installed: each
// worksheet from A1 with its merges; a worksheet beyond the bounds refuses
// the workbook.
TEST_F(ExcelSheetsTest, TheWizardReadsWorksheetLayouts) {
  std::filesystem::create_directories(dir.path() / "work");
  model::forms::SetWorkFolder(fs::FromNative(dir.file("work")));
  SetNewTaskWizard([this](bool newMode) { return RunTaskWizard(form.get(), newMode); });
  ASSERT_TRUE(commands->CloseTaskWindow(true));
  const auto run = [&](const std::string &book, const char *name) {
    testsupport::TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &dialog) {
          static_cast<QFileDialog &>(dialog).selectFile(QString::fromStdString(dir.file(book)));
          dialog.accept();
        })
        .Then([&](QDialog &dialog) {
          auto &fields = dynamic_cast<model::forms::TNewProForm &>(dialog);
          fields.SetFields(name, "导入任务", 1);
          fields.Finish->click();
        });
    if (book == "big.xlsx")
      dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("ReadBookAsPro");
    return dialogs.texts;
  };
  const std::vector<QString> refused = run("big.xlsx", "Big");
  EXPECT_NE(gbk::FromQString(refused.back()).find("大表"), std::string::npos);
  EXPECT_FALSE(commands->Window());

  run("layout.xlsx", "Book");
  ASSERT_TRUE(commands->Window());
  model::TRpProject &task = commands->Window()->Task();
  ASSERT_EQ(task.SheetCount(), 1);
  model::TRPForm &sheet = *task.Sheet(0);
  EXPECT_EQ(sheet.Report().DetailName, "表一");
  EXPECT_EQ(sheet.Grid().Rows(), 6);
  EXPECT_EQ(sheet.Grid().Cell(2, 2)->Edges(), 10);
  EXPECT_EQ(sheet.Grid().Cell(4, 4)->Edges(), 5);
  EXPECT_EQ(sheet.Grid().RowHeight(2), RowPixelsOfPoints(30));
  SetNewTaskWizard(nullptr);
  model::forms::SetWorkFolder("");
}

TEST_F(ExcelSheetsTest, WaitWindowPicture) {
  TWaitWindow wait(form.get(), 10);
  wait.Label(SavingPageText(2, 5));
  EXPECT_TRUE(wait.Step(4));
  EXPECT_TRUE(testsupport::SavePicture(wait.Window(), "TWaiteForm"));
}

} // namespace
} // namespace designer::shell::excel
