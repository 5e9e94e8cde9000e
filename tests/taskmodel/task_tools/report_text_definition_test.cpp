/*
 * Checks that a report is written byte for byte as a sectioned text definition, and that the
 * sections beyond its grid can be read back. SmallReport builds the fixed grid most of the tests
 * start from and then alter. WriteDefinition gives the text in memory, while ReportTextToFile
 * writes it to disk with the pictures in a resource folder of the same task.
 * ReadReportTextSections fills a report whose grid already stands, so the round-trip tests build a
 * second SmallReport, read into it, write again and compare the two texts.
 */
#include "taskmodel/task_tools/report_text_definition.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

class TextDefinitionTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
  std::string CompileFormula(std::string_view, std::string_view source) override {
    return "\x01" + std::string(source);
  }
};

// A 2 x 3 report: a title label over two columns and a bold one, a row of
// a numeric and a character data cell (with a formula) and a blank label;
// one head cell above the grid.
struct SmallReport {
  TextDefinitionTask task;
  TReport report{&task};
  SmallReport() {
    report.Name = "R1";
    report.DetailName = "测试表";
    // Two rows 20 high and three columns 25 wide, which the layout section repeats as
    // rowheights=20;20 and colwidths=25;25;25.
    report.SetGridSize(2, 3, 20, 25);
    // The flags leave out the edge between the first two cells, and the second gives up its own
    // main cell, so the pair counts as one label. The writer must list it once, as r=0 c=0 w=2,
    // with no entry for c=1.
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
    // The three values are colour, width and style, so this top edge becomes the border line
    // cl=0;stl=0;w=1. It is the second entry of the border table, and the cell refers to it by
    // index: b=0,1,0.
    number->Borders[bdTop] = {0, 1, 0};
    TDataCell *text = report.CellAt(1, 1)->MainCell()->DataCell();
    text->DataType = dtChar;
    text->Len = 10;
    text->Id = 2;
    text->FormulaZz = "A1";
    // The literal is split because a hex escape takes every hex digit after it: joined, A and 1
    // would become part of the \x escape instead of the formula.
    text->FormulaHz = "\x01"
                      "A1";
    report.CellAt(1, 2)->MainCell()->Kind = ckBlank;
    auto head = std::make_unique<THeadCell>(&report);
    THeadMainCell *main = head->HeadMainCell();
    main->Kind = ckText;
    main->Name = "HH1";
    main->Text = "标题";
    // The corners are left, top, right and bottom, while the definition holds a size: 110 - 10
    // gives w=100 and 25 - 5 gives h=20.
    main->Rect = {10, 5, 110, 25};
    report.Labels().AddHeadCell(std::move(head));
    // Comes last, once the grid, the merged label and the head cell are in place, as the step that
    // ends a load.
    report.AfterLoad();
  }
};

// The check formulas come from the Audits callback, the same two for whichever report is passed. A
// test about the formulas a report holds itself has to go through ReportTextToFile instead.
std::string WriteDefinition(TReport &report) {
  TRpSave saver;
  saver.Audits = [](const TReport &) {
    TReportTextAudit builtin;
    // This text is the only field set, so it is all the writer has to recognise the built-in check
    // by.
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
  // The hash is asked of the report itself, so this text pins its place and not its value. Styles
  // and borders are tables: a cell names its style by index and leaves it out when it is entry 0,
  // which is why only the bold cell carries stl=1. A numeric cell of length 12 with 2 decimals
  // gives l=12.2. The text stops at the opening of the print section.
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
  // Only the part up to the print section is compared in full. Of the print section itself, the
  // checks below cover the closing tag, which must end the whole text, and one line within it.
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  const std::string end = "</print>\r\n\r\n";
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_NE(text.find("\r\nPrintZero=false\r\n"), std::string::npos);
}

TEST(ReportTextDefinition, CellKindsWriteTheirOwnKeys) {
  SmallReport r;
  // This cell keeps the bold font from SmallReport, hence the stl=1 expected beside its new kind.
  TMainCell *slant = r.report.CellAt(0, 2)->MainCell();
  slant->Kind = ckSlant;
  slant->SlantLines.push_back({3, {255, 1, 0}});
  slant->SlantLabels.push_back({"行 名", 0.25, 0.5});
  TDataCell *data = r.report.CellAt(1, 0)->MainCell()->DataCell();
  data->CodeBound = true;
  data->CodeName = "HY";
  data->swoption = 1;
  // Each added line ends in a line break of its own, so the two lines give two escaped breaks, the
  // last one after the second line. The escape keeps the note on a single line of the definition.
  data->EditExtras().Note.Add("第一行");
  data->EditExtras().Note.Add("第二行");
  data->EditExtras().FloatCellExp = {"B1", "\x01"
                                           "B1"};
  // The cell still has its length of 10 from SmallReport, so the missing l= in the expected line
  // comes from the type alone.
  r.report.CellAt(1, 1)->MainCell()->DataCell()->DataType = dtDocument;
  const std::string text = WriteDefinition(r.report);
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

TEST(ReportTextDefinition, EqualCountsTakeTheFirstSortedStyleAsDefault) {
  TextDefinitionTask task;
  TReport report{&task};
  report.Name = "R2";
  report.SetGridSize(1, 2, 20, 25);
  // Each style is used once, so the count cannot decide. The cell met first has font b, yet A
  // sorts before it and becomes entry 0; the first cell must then carry stl=1 and the second no
  // stl at all. With a single row, both cells also write a bottom border, and the last one a right
  // border too.
  report.CellAt(0, 0)->MainCell()->Font.Name = "b";
  report.CellAt(0, 1)->MainCell()->Font.Name = "A";
  report.AfterLoad();
  const std::string text = WriteDefinition(report);
  EXPECT_NE(text.find("<style>\r\nfn=A;"), std::string::npos);
  EXPECT_NE(text.find("\r\n<cl r=0 c=0 stl=1 t=I l=0.0 b=0,0,0>"), std::string::npos);
  EXPECT_NE(text.find("\r\n<cl r=0 c=1 t=I l=0.0 b=0,0,0,0>"), std::string::npos);
}

TEST(ReportTextDefinition, FailedWritesRaiseAndKeepTheOldFile) {
  SmallReport r;
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("R1.WPF"));
  testsupport::WriteFileBytes(dir.file("R1.WPF"), "old");
  {
    // The definition is far longer than 64 bytes, so the write breaks off partway. The limit is
    // confined to this block because the write after it has to succeed.
    testsupport::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(ReportTextToFile(r.report, path), rtl::Exception);
  }
  // A failed write must leave the earlier bytes in place, which rules out opening the target
  // itself for writing before the new text is complete.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF")), "old");

  ReportTextToFile(r.report, path);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF")).substr(0, 8), "<head>\r\n");
  // A successful write moves the earlier content to a name with ~.bak added, so one older state
  // stays available.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("R1.WPF~.bak")), "old");
}

// A published report keeps its check formulas: the file written for a task
// package lists every one but the built-in check, as the report holds it.
TEST(ReportTextDefinition, TheFileOfAReportCarriesItsCheckFormulas) {
  SmallReport r;
  auto builtin = std::make_unique<TAuditItem>();
  builtin->zz = "检查非空表元!";
  r.report.AuditItems.Add(std::move(builtin));
  auto item = std::make_unique<TAuditItem>();
  item->zz = "A1>0";
  item->hz = "\x01"
             "A1";
  item->note = "必须 为正";
  // Set to 2 so that the expected level=2 can only come from the item; the list made by
  // WriteDefinition gives level=1.
  item->level = 2;
  item->inform = false;
  item->audittag = "SH000001";
  r.report.AuditItems.Add(std::move(item));
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("R1.WPF"));
  ReportTextToFile(r.report, path);
  const std::string text = testsupport::ReadFileBytes(dir.file("R1.WPF"));
  EXPECT_NE(text.find("<audit>\r\n<item zz=A1>0 hz=\\u01A1 note=必须\\u20为正 kind=0 level=2 "
                      "inform=false interrow=false lzz= rzz= lhz= rhz= refcells= "
                      "audittag=SH000001 canEditAuditNote=false infodetail= lastupdate=/>\r\n"
                      "</audit>"),
            std::string::npos)
      << text;
}

// A filter option as the analysis subsystem gives it: its text-definition
// lines are whatever it holds.
class TextDefinitionFilter : public TAnalysisFilterOption {
public:
  void Reset() override { lines.clear(); }
  std::string SaveToText() const override { return lines; }
  void LoadFromText(const std::string &text) override { lines = text; }
  std::string SaveToOptionLines() const override { return lines; }
  void LoadFromOptionLines(const std::string &text) override { lines = text; }
  std::string lines;
};

// The factory is registered for the whole program, so the destructor takes it out again before
// another test runs. An instance has to be declared ahead of the reports: their filter options are
// made through the factory, and they must be gone before it is.
struct TextDefinitionFilterScope {
  TextDefinitionFilterScope() {
    RegisterAnalysisFilterFactory(
        [](TanalyseObj &) { return std::make_unique<TextDefinitionFilter>(); });
  }
  ~TextDefinitionFilterScope() { RegisterAnalysisFilterFactory(nullptr); }
};

void SetFilterLines(TanalyseObj &object, const std::string &lines) {
  // The cast is unchecked and holds only while TextDefinitionFilterScope is alive, since its
  // factory is what makes every option a TextDefinitionFilter.
  static_cast<TextDefinitionFilter *>(object.FilterOption())->lines = lines;
}

// SmallReport of a kind with the further sections filled: two analysis
// areas, the analysis object's setup, named texts, a style expression
// sequence, two initialisation plans and a picture cell.
void FillFurtherSections(TReport &report, std::uint8_t kind) {
  report.Kind = kind;
  auto area = std::make_unique<TFXQ>(&report, nullptr);
  area->FxqRect = {1, 2, 3, -4};
  area->RowisCondition = false;
  area->CalcConditions.Add("A1>0");
  // Holds quotes and a semicolon, the separator of the line it is written to. The value is
  // therefore put in quotes with its own quotes doubled: B1="甲;乙" becomes "B1=""甲;乙""".
  area->CalcConditions.Add("B1=\"甲;乙\"");
  area->AddIndicator("B2", cmAverage).ZbCondition = "C2<>0";
  area->AddIndicator("SUM(B2:B3)", cmSum);
  SetFilterLines(*area, "bbq.option=bsFixBBQ\r\nbbq.bbqs=202401--,202402--");
  report.AnalysisAreas.push_back(std::move(area));
  // Takes the opposite DeaultOption and a set exprpf, so the two areas differ and cannot be
  // swapped or merged unnoticed.
  auto second = std::make_unique<TFXQ>(&report, nullptr);
  second->exprpf = "DATA";
  second->DeaultOption = false;
  report.AnalysisAreas.push_back(std::move(second));
  // May give no object for a kind, hence the test of the pointer below; a fixed report is expected
  // to write no analyseSetup section. The dynamic casts then fill the fields that belong to one
  // kind of object only.
  report.AnalyseObj = CreateAnalysisObject(kind, &report, nullptr);
  if (report.AnalyseObj)
    SetFilterLines(*report.AnalyseObj, "bbh.range=brSelected");
  if (auto *list = dynamic_cast<TanalyseListObj *>(report.AnalyseObj.get())) {
    list->ReturnTop = true;
    list->ReturnRecords = 20;
    list->PlanarRpf = "DATA";
  }
  if (auto *floating = dynamic_cast<TFloatFormatCal *>(report.AnalyseObj.get()))
    floating->FloatRowCols = {2, 5};
  report.NamedTexts = {{"remark", "第一行\r\n第二行"}, {"empty", ""}};
  // As the report file gives it: the sequence and its key.
  report.StyleSequences[0].SetText("B2=R1->A1,R1->A2");
  std::string props;
  SetKeyValue(props, BkExpSequenceKey, report.StyleSequences[0].GetText());
  report.ExtProps.Add(props);
  report.InitData = InitDataText({"type=fixrows\r\nrows=1", "type=url;u=\"a/b\""});
  // The length is passed because the data holds a zero byte: without it the string would end after
  // BM, and the comparison of the picture file could not show a cut at that byte.
  report.Pictures.push_back({"P1", 7, pkBitmap, std::string("BM\0\x01pixels", 10)});
}

// A report of the same grid with its picture cell but no further sections.
void AddPictureCell(TReport &report) {
  TMainCell *picture = report.CellAt(1, 2)->MainCell();
  picture->Kind = ckPicture;
  // The name ties the cell to the entry in Pictures; it is written as imageid=P1 and is also the
  // name of the picture's file.
  picture->PictureName = "P1";
}

TEST(ReportTextDefinition, FurtherSectionsAndPicturesReadBackAndWriteTheSame) {
  TextDefinitionFilterScope filters;
  for (std::uint8_t kind : {rkFixed, rkList, rkFloatCalc}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testsupport::TempDir dir;
    const std::string first = fs::FromNative(dir.file("A.QRP")) + "\\_Reports\\R1.WPF";
    const std::string second = fs::FromNative(dir.file("B.QRP")) + "\\_Reports\\R1.WPF";
    // Only the _Reports folders are made here. The picture folder, _Resource/image next to them,
    // is left to the writer.
    fs::ForceDirectories(fs::FromNative(dir.file("A.QRP")) + "\\_Reports");
    fs::ForceDirectories(fs::FromNative(dir.file("B.QRP")) + "\\_Reports");
    SmallReport source;
    AddPictureCell(source.report);
    FillFurtherSections(source.report, kind);
    ReportTextToFile(source.report, first);
    const std::string written = testsupport::ReadFileBytes(dir.file("A.QRP/_Reports/R1.WPF"));
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("A.QRP/_Resource/image/P1")),
              source.report.Pictures[0].Data);
    for (const char *part : {
             "</print>\r\n\r\n<fxqs count=2>\r\n"
             "<fxq rect=1.2.3.-4 rowIsCondition=false expRpf= DeaultOption=true>\r\n"
             "<calcConditions>\r\nzz=A1>0;hz=\\u01A1>0\r\n"
             "zz=\"B1=\"\"甲;乙\"\"\";hz=\"\\u01B1=\"\"甲;乙\"\"\"\r\n</calcConditions>\r\n"
             "<zbs>\r\nzz=B2;hz=\\u01B2;conditionzz=C2<>0;conditionhz=\\u01C2<>0;method=1\r\n",
             "<option>\r\nbbq.option=bsFixBBQ\r\nbbq.bbqs=202401--,202402--\r\n</option>\r\n"
             "</fxq>\r\n",
             "</fxqs>\r\n\r\n",
             "\r\n<remark>\r\n第一行\r\n第二行\r\n</remark>\r\n\r\n<empty>\r\n</empty>\r\n",
             "\r\n<styleExpSequence>\r\nB2=R1->A1,R1->A2\r\n</styleExpSequence>\r\n",
             "\r\n<initdata>\r\ntype=fixrows\r\nrows=1\r\n</initdata>\r\n\r\n"
             "<initdata>\r\ntype=url;u=\"a/b\"\r\n</initdata>\r\n\r\n",
             "\r\nimageid=P1\r\n",
         })
      EXPECT_NE(written.find(part), std::string::npos) << part;
    const bool setup = kind != rkFixed;
    EXPECT_EQ(
        written.find("<analyseSetup>\r\nneedAnalyseFilter=true\r\nbbh.range=brSelected\r\n") !=
            std::string::npos,
        setup);

    // The grid, the picture cell and the kind are set by hand, since only the further sections and
    // the picture data are expected from the reading.
    SmallReport copy;
    AddPictureCell(copy.report);
    copy.report.Kind = kind;
    ReadReportTextSections(written, copy.report, ReportTextTaskFolder(first));
    ASSERT_EQ(copy.report.AnalysisAreas.size(), 2u);
    EXPECT_EQ(copy.report.AnalysisAreas[0]->FxqRect, (TRect{1, 2, 3, -4}));
    EXPECT_EQ(copy.report.AnalysisAreas[1]->exprpf, "DATA");
    EXPECT_EQ(copy.report.InitData, source.report.InitData);
    ASSERT_EQ(copy.report.ExtProps.Count(), 1);
    EXPECT_EQ(GetKeyValue(copy.report.ExtProps[0], BkExpSequenceKey), "B2=R1->A1,R1->A2");
    ASSERT_EQ(copy.report.Pictures.size(), 1u);
    EXPECT_EQ(copy.report.Pictures[0].Data, source.report.Pictures[0].Data);
    EXPECT_EQ(copy.report.Pictures[0].Kind, pkBitmap);
    ReportTextToFile(copy.report, second);
    // Writing the copy under another task folder and comparing every byte also covers what has no
    // check of its own above, such as the indicators, filter lines and named texts.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("B.QRP/_Reports/R1.WPF")), written);
  }
}

// The plans a variable-length report's options ask for are written from
// the options and not read back as plans of their own.
TEST(ReportTextDefinition, PlansOfTheOptionsAreWrittenFromThem) {
  // Sets options that ask for plans of their own, plus one plan held by the report. The written
  // text must have three initdata sections: _codegroup and outtable from the options, then fixrows
  // from InitData.
  const auto flagged = [](TReport &report) {
    report.Kind = rkPlanar;
    report.AutoAddCode = true;
    report.AddUserMode = 2;
    report.AutoCopyPrior = true;
    report.InitData = InitDataText({"type=fixrows"});
  };
  SmallReport source;
  flagged(source.report);
  const std::string written = WriteDefinition(source.report);
  for (const char *part : {
           "autoaddcode.addcode=true\r\nautoaddcode.onlyleaf=true\r\nautoaddcode.copydata=true\r\n",
           "<initdata>\r\ntype=_codegroup\r\nwhen=,wNewUser\r\nwhenbbh=whenBasic\r\n"
           "rptchangedataexists=false\r\ncellid=\r\nsltbyexp=false\r\nfilter.zzexp=\r\n"
           "leafonly=true\r\ncodes=\r\n</initdata>\r\n\r\n"
           "<initdata>\r\ntype=outtable\r\nwhen=,wNewUser\r\nwhenbbh=whenBasic\r\n"
           "rptchangedataexists=false\r\nothertask=\r\notherrpt=R1\r\nsrcid=\r\n"
           "frombbq.zzexp=-1\r\nsltexp.zzexp=\r\ncells=B2>B2\r\n</initdata>\r\n\r\n"
           "<initdata>\r\ntype=fixrows\r\n</initdata>\r\n",
       })
    EXPECT_NE(written.find(part), std::string::npos) << part;
  SmallReport copy;
  flagged(copy.report);
  // Emptied so that what is found afterwards came from the text. Were the two option plans read
  // back as well, the next writing would list them twice and no longer match.
  copy.report.InitData.clear();
  ReadReportTextSections(written, copy.report, "");
  EXPECT_EQ(copy.report.InitData, "type=fixrows");
  EXPECT_EQ(WriteDefinition(copy.report), written);
}

TEST(ReportTextDefinition, DamagedFurtherSectionsRaiseAndLeaveTheReport) {
  SmallReport r;
  r.report.InitData = "type=kept";
  // Each text leaves one section open: an area inside a closed list, a plan, and a named text. The
  // same report serves all three, so anything a failed reading left behind would show in the
  // checks after it.
  for (const char *text : {"</exp>\r\n<fxqs count=1>\r\n<fxq rect=1.1.1.1>\r\n</fxqs>\r\n",
                           "</exp>\r\n<initdata>\r\ntype=fixrows\r\n", "</exp>\r\n<remark>\r\n"}) {
    try {
      ReadReportTextSections(text, r.report, "");
      ADD_FAILURE() << text;
    } catch (const rtl::EReadError &e) {
      EXPECT_TRUE(e.Message.starts_with(ReportTextSectionOpenText)) << e.Message;
    }
    // The second text holds a plan of its own, so a reader that stored sections as it went would
    // have replaced this value before it met the missing end.
    EXPECT_EQ(r.report.InitData, "type=kept");
    EXPECT_TRUE(r.report.AnalysisAreas.empty());
  }
}

TEST(ReportTextDefinition, PictureIdsNeverLeaveThePictureFolder) {
  testsupport::TempDir dir;
  // Three steps up from T.QRP/_Resource/image lead exactly to this file. It exists and starts with
  // BM like the accepted picture, so if the id were followed, a second picture would appear in the
  // report.
  testsupport::WriteFileBytes(dir.path() / "secret", "BMsecret");
  testsupport::WriteFileBytes(dir.path() / "T.QRP" / "_Resource" / "image" / "ok", "BMok");
  SmallReport r;
  const std::string text = "<body>\r\nimageid=..\\..\\..\\secret\r\nimageid=ok\r\n"
                           "imageid=missing\r\n</body>\r\n</exp>\r\n";
  // Neither the id with folder steps nor the one without a file raises; both are passed over and
  // only ok is loaded.
  ReadReportTextSections(text, r.report, fs::FromNative(dir.file("T.QRP")));
  ASSERT_EQ(r.report.Pictures.size(), 1u);
  EXPECT_EQ(r.report.Pictures[0].Name, "ok");
  EXPECT_EQ(r.report.Pictures[0].Data, "BMok");
}

} // namespace
} // namespace taskmodel
