/*
 * Compares the text form of a report definition with the exact lines expected of it. SmallReport
 * builds a grid in memory, and WriteDefinition runs it through TRpSave with a fixed list of audits
 * and returns the text. The writer collects the styles and borders in numbered tables and lets
 * cells refer to them by number, leaving out the style number when it is 0. A change to one cell
 * can therefore shift the tables and the numbers in other cells too. The last test takes the file
 * route, ReportTextToFile, where a failed write must leave the previous file in place.
 */
#include "share/api/report_text_definition.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/text/gbk.h"
#include "share/api/report.h"
#include "share/api/sheet_cell.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace shareapi {
namespace {

// The least a report needs of its task: the unit list has another name than the reports written
// here, and looking up any report gives null.
class TextDefinitionTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

// A 2 x 3 report: a title label over two columns and a bold one, a row of
// a numeric and a character data cell (with a formula) and a blank label;
// one head cell above the grid.
struct SmallReport {
  // The report keeps the task's address, so the task is declared first and outlives it.
  TextDefinitionTask task;
  TReport report{&task};
  SmallReport() {
    report.Name = "R1";
    report.DetailName = "测试表";
    // The arguments are rows, columns, row height and column width; the layout section repeats
    // them as two heights of 20 and three widths of 25.
    report.SetGridSize(2, 3, 20, 25);
    // Merges the first two columns of the top row. The right position gives up its own main cell
    // and lacks the left-edge flag, the left one lacks the right-edge flag, and so together they
    // form one cell that is written with w=2.
    report.CellAt(0, 1)->Flags = cfTopRow | cfBottomRow | cfRightCol;
    report.CellAt(0, 1)->OwnMainCell.reset();
    report.CellAt(0, 0)->Flags = cfTopRow | cfBottomRow | cfLeftCol;
    TMainCell *title = report.CellAt(0, 0)->MainCell();
    title->Kind = ckText;
    title->Text = "项目";
    TMainCell *bold = report.CellAt(0, 2)->MainCell();
    bold->Kind = ckText;
    bold->Text = "金额";
    bold->Font.Style = fsBold;
    TMainCell *number = report.CellAt(1, 0)->MainCell();
    number->DataCell()->DataType = dtNumeric;
    number->DataCell()->Len = 12;
    number->DataCell()->Dec = 2;
    number->DataCell()->Id = 1;
    // A line record holds colour, width and style in this order. This one becomes entry 1 of the
    // border table, cl=0;stl=0;w=1, and the cell's b=0,1,0 refers to it for its top border.
    number->Borders[bdTop] = {0, 1, 0};
    TDataCell *text = report.CellAt(1, 1)->MainCell()->DataCell();
    text->DataType = dtChar;
    text->Len = 10;
    text->Id = 2;
    text->FormulaZz = "A1";
    // The literal is split because a hex escape takes every hex digit that follows: written as one
    // piece, A1 would become part of the escape.
    text->FormulaHz = "\x01"
                      "A1";
    report.CellAt(1, 2)->MainCell()->Kind = ckBlank;
    auto head = std::make_unique<THeadCell>(&report);
    THeadMainCell *main = head->HeadMainCell();
    main->Kind = ckText;
    main->Name = "HH1";
    main->Text = "标题";
    main->Rect = {10, 5, 110, 25};
    report.AddHeadCell(std::move(head));
    report.AfterLoad();
  }
};

std::string WriteDefinition(TReport &report) {
  TRpSave saver;
  // The audits reach the writer through this callback, not from the report. The first one has
  // nothing but its expression set, and it must not show up in the text.
  saver.Audits = [](const TReport &) {
    TReportTextAudit builtin;
    builtin.Zz = "检查非空表元!";
    TReportTextAudit item;
    item.Zz = "A1>0";
    item.Hz = "\x01"
              "A1";
    item.Note = "必须 为正";
    item.AuditTag = "SH000001";
    return std::vector<TReportTextAudit>{builtin, item};
  };
  rtl::TMemoryStream out;
  saver.WriteTo(out, report);
  return out.DataString();
}

TEST(ReportTextDefinition, SmallReportGivesTheSectionsOfTheLayout) {
  SmallReport r;
  const std::string text = WriteDefinition(r.report);
  const std::string expected =
      "<head>\r\n"
      "ID={118718B4-3B72-4490-929C-AA72F78729E5}\r\n"
      "version=3.0\r\n"
      "name=R1\r\n"
      "caption=测试表\r\n"
      "alias=\r\n"
      "grp=\r\n"
      "hash=" +
      r.report.StructureHash() +
      "\r\n"
      "type=basic\r\n"
      "</head>\r\n"
      "\r\n"
      // Every cell but one shares the default style; so do the borders.
      "<style>\r\n"
      "fn=宋体;sz=12;cl=0;stl=;lo=15;bkcl=16777215\r\n"
      "fn=宋体;sz=12;cl=0;stl=B;lo=15;bkcl=16777215\r\n"
      "</style>\r\n"
      "\r\n"
      "<border>\r\n"
      "cl=0;stl=5;w=0\r\n"
      "cl=0;stl=0;w=1\r\n"
      "</border>\r\n"
      "\r\n"
      "<option>\r\n"
      "MaxCellUniqueId=0\r\n"
      "FixRowCol=\"x=0;y=0\"\r\n"
      "viewRate=100%\r\n"
      "DetailName =测试表\r\n"
      "IsAutoSum=false\r\n"
      "NeedSubmit=false\r\n"
      "NeedHandRound=false\r\n"
      "IsVisible=true\r\n"
      "NeedAdjust=true\r\n"
      "Groupname=分析报表\r\n"
      "D2GatherType=0\r\n"
      "Color=16777215\r\n"
      "ColorPlan=\"DataCellmode=0;FixCellMode=0;FixCell=-2147483633;CharCell=16777215;"
      "NumColor=16777088;DateCell=15007679;LogicCell=10092416\"\r\n"
      "</option>\r\n"
      "\r\n"
      // The built-in check is left out.
      "<audit>\r\n"
      "<item zz=A1>0 hz=\\u01A1 note=必须\\u20为正 kind=0 level=1 inform=false interrow=false "
      "lzz= rzz= lhz= rhz= refcells= audittag=SH000001 canEditAuditNote=false infodetail= "
      "lastupdate=/>\r\n"
      "</audit>\r\n"
      "\r\n"
      "<body rowCount=2 colCount=3>\r\n"
      "<layout left=0 top=0>\r\n"
      "colwidths=25;25;25\r\n"
      "rowheights=20;20\r\n"
      "</layout>\r\n"
      // Two-wide, neither last column nor last row: no borders written.
      "<cl r=0 c=0 w=2>\r\n"
      "Text=项目\r\n"
      "</cl>\r\n"
      // Last column: left, top and right.
      "<cl r=0 c=2 stl=1 b=0,0,0>\r\n"
      "Text=金额\r\n"
      "</cl>\r\n"
      // Last row: left, top and bottom.
      "<cl r=1 c=0 t=N l=12.2 b=0,1,0>\r\n"
      "id=1\r\n"
      "Havesprt=false\r\n"
      "AllowNull=false\r\n"
      "autoGetPre=true\r\n"
      "isAutoSum=false\r\n"
      "IsUnitAdjust=true\r\n"
      "</cl>\r\n"
      "<cl r=1 c=1 t=C l=10.0 b=0,0,0>\r\n"
      "id=2\r\n"
      "Havesprt=false\r\n"
      "AllowNull=false\r\n"
      "autoGetPre=true\r\n"
      "isAutoSum=false\r\n"
      "IsUnitAdjust=true\r\n"
      "</cl>\r\n"
      "<cl r=1 c=2 b=0,0,0,0>\r\n"
      "</cl>\r\n"
      "<hd nm=HH1 x=10 y=5 w=100 h=20>\r\n"
      "HoriAlignOption=alignmaManual\r\n"
      "IsVirtual=false\r\n"
      "Text=标题\r\n"
      "</hd>\r\n"
      "</body>\r\n"
      "\r\n"
      "<exp>\r\n"
      "cl=B2;tp=C;zz=A1;hz=\\u01A1\r\n"
      "</exp>\r\n"
      "\r\n"
      "<print>\r\n";
  // The comparison ends at the opening of the print section. Of that section the test checks the
  // closing lines and one key, so other print keys may change without failing here.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  const std::string end = "</print>\r\n\r\n";
  // Without this check a text shorter than the ending would make the subtraction below wrap around
  // and substr throw.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_NE(text.find("\r\nPrintZero=false\r\n"), std::string::npos);
}

TEST(ReportTextDefinition, CellKindsWriteTheirOwnKeys) {
  SmallReport r;
  // This is the bold cell, so its line keeps stl=1 whatever its kind becomes.
  TMainCell *slant = r.report.CellAt(0, 2)->MainCell();
  slant->Kind = ckSlant;
  slant->SlantLines.push_back({3, {255, 1, 0}});
  slant->SlantLabels.push_back({"行 名", 0.25, 0.5});
  TDataCell *data = r.report.CellAt(1, 0)->MainCell()->DataCell();
  data->CodeBound = true;
  data->CodeName = "HY";
  data->swoption = 1;
  // Every note line ends in a line break, the last one too. The breaks are written as the
  // characters \r\n, so the note stays on one line of the file.
  data->EditExtras().Note.Add("第一行");
  data->EditExtras().Note.Add("第二行");
  data->EditExtras().FloatCellExp = {"B1", "\x01"
                                           "B1"};
  // The cell still has its length of 10 from SmallReport; the expected line shows that a document
  // cell leaves it out.
  r.report.CellAt(1, 1)->MainCell()->DataCell()->DataType = dtDocument;
  const std::string text = WriteDefinition(r.report);
  // Each fragment may stand anywhere in the text, so the order between fragments is not checked,
  // while the keys inside one fragment must follow each other directly.
  for (const char *line : {
           "<cl r=0 c=2 stl=1 t=bias b=0,0,0>\r\n",
           "Bcount=1\r\nB0=\"Scrip=3;cl=255;stl=0;w=1\"\r\n",
           "Lcount=1\r\nL0=\"Text=行\\u20名;HorzRate=0.25;VertRate=0.5\"\r\n",
           "Note=第一行\\r\\n第二行\\r\\n\r\n",
           "input.type=code\r\ninput.CodeName=HY\r\ninput.codeDisplayFormat=0\r\n",
           // A property escapes the pair's text, whose compiled form is
           // escaped already.
           "FloatCellExp=\"zzexp=B1;hzexp=\\\\u01B1\"\r\n",
           "swoption=true\r\n",
           // A document cell names its type but no size.
           "<cl r=1 c=1 t=X b=0,0,0>\r\n",
           "ole.displayFormat=0\r\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Each font is used by one cell, so the counts are equal and the sort order decides. "A" sorts
// before "b" and becomes style 0 although the "b" cell comes first in the grid; that cell then
// needs stl=1.
TEST(ReportTextDefinition, EqualCountsTakeTheFirstSortedStyleAsDefault) {
  TextDefinitionTask task;
  TReport report{&task};
  report.Name = "R2";
  report.SetGridSize(1, 2, 20, 25);
  report.CellAt(0, 0)->MainCell()->Font.Name = "b";
  report.CellAt(0, 1)->MainCell()->Font.Name = "A";
  report.AfterLoad();
  const std::string text = WriteDefinition(report);
  EXPECT_NE(text.find("<style>\r\nfn=A;"), std::string::npos);
  EXPECT_NE(text.find("\r\n<cl r=0 c=0 stl=1 t=I l=0.0 b=0,0,0>"), std::string::npos);
  // The second cell is in the last column and the last row and lists all four borders, while the
  // first is in the last row alone and lists three.
  EXPECT_NE(text.find("\r\n<cl r=0 c=1 t=I l=0.0 b=0,0,0,0>"), std::string::npos);
}

TEST(ReportTextDefinition, FailedWritesRaiseAndKeepTheOldFile) {
  SmallReport r;
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("R1.WPF"));
  testsupport::WriteFileBytes(dir.file("R1.WPF"), "old");
  {
    // The head section alone is longer than 64 bytes, so the write has to fail part way. The limit
    // holds for this block, which lets the second write below succeed.
    testsupport::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(ReportTextToFile(r.report, path), rtl::Exception);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF")), "old");

  ReportTextToFile(r.report, path);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF")).substr(0, 8), "<head>\r\n");
  // A successful write moves the former content to a backup, named by adding ~.bak to the full
  // file name.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF~.bak")), "old");
}

} // namespace
} // namespace shareapi
