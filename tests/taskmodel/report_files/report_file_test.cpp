/*
 * Checks the binary report format in both directions. A test fills an RpfFields, BuildRpf turns it
 * into bytes, Loaded reads them into a TReport, and after the members are checked the report is
 * written and compared with the bytes. Where reading normalises something, the expected bytes are
 * built from a corrected copy of the fields. Other tests feed in damaged, oversized or truncated
 * data and expect a read error, and the last one goes through real files on disk.
 */
#include "taskmodel/report_files/report_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/rpf_builder.h"

namespace taskmodel {
namespace {

using testsupport::BuildRpf;
using testsupport::CanonicalCellStyleProps;
using testsupport::CanonicalDataCellProps;
using testsupport::CanonicalExtProps;
using testsupport::CanonicalHeadCellProps;
using testsupport::RpfDataBlock;
using testsupport::RpfFields;
using testsupport::RpfPosition;
using testsupport::RpfWriter;

// The task behind the reports of these tests.
class RpfTask : public IReportTask, public IReportFileTask {
public:
  // A fixed report read under this name is written with kind code 4 when it was stored as 0 or 3;
  // the kind code test relies on it.
  std::string UnitReportName() const override { return "XXB"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
  double TaskFileVersion() const override { return version; }
  int DbVersion() const override { return dbVersion; }
  // Collects the names passed in, so a test can tell whether and how often the reader made this
  // call.
  void NoteReportGroup(const std::string &name) override { groups.push_back(name); }

  // Both numbers change how a file is read, so a test that alters them must do so before calling
  // Read.
  double version = 2.2;
  int dbVersion = 1;
  std::vector<std::string> groups;
};

// Joins a task with the report under test. The report is given the address of task, so task is
// declared first and is destroyed last.
struct Loaded {
  RpfTask task;
  std::unique_ptr<TReport> report = std::make_unique<TReport>(&task);

  // Starts from a new report on each call, so pointers and references into the previous one die,
  // while task and its collected groups carry over. The name is set before reading because the
  // outcome can depend on it. With whole set, the reader must also consume the stream to its last
  // byte.
  void Read(const std::string &bytes, const std::string &name = "R1", bool whole = true) {
    report = std::make_unique<TReport>(&task);
    report->Name = name;
    rtl::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Filling the stream left the position at its end; reading has to start at 0.
    stream.SetPosition(0);
    ReadReportFromStream(*report, stream);
    if (whole) {
      EXPECT_EQ(stream.Position(), stream.Size());
    }
  }
  std::string Write() {
    rtl::TMemoryStream stream;
    WriteReportToStream(*report, stream);
    return stream.DataString();
  }
};

RpfPosition DataPosition(RpfDataBlock data) {
  RpfPosition p;
  p.main.kind = 0;
  // The properties depend on the type of the data, so they are taken before data is moved away on
  // the next line.
  p.main.props = CanonicalDataCellProps(data.type);
  p.main.data = std::move(data);
  return p;
}

RpfPosition LabelPosition(const std::string &text) {
  RpfPosition p;
  p.main.props = CanonicalCellStyleProps();
  p.main.text = text;
  return p;
}

// A fixed table of 2 x 3: labels in row 1, an integer, a numeric and a
// character cell in row 2, with most of the optional fields filled in.
RpfFields FixedTable() {
  RpfFields f;
  f.designRef = "设计引用";
  f.maxCellUniqueId = 7;
  f.fixCols = 1;
  f.fixRows = 2;
  f.viewRate = 4;
  f.extProps = {CanonicalExtProps(false)};
  f.detailName = "资产负债表";
  f.alias = "资产";
  // The bits add up to 0x4F. The first test expects SortByKeyCell, DesignFlag, PrintZero and
  // NeedSubmit to be on, and IsAutoSum, D2SubHJ and NeedHandRound to be off.
  f.reportFlags = 0x08 | 0x01 | 0x02 | 0x04 | 0x40;
  f.filterZz = "[A1]>0";
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, \x01A1 would be a single escape. The same split is used wherever such a text goes
  // on with a digit or a letter from A to F.
  f.filterHz = "N\x01"
               "A1";
  f.needAdjust = 0;
  f.group = "基本报表";
  f.specialCodes = {"01", "02"};
  f.auditLines = {"10[A2]>0\tN\x01"
                  "A2\tSH000001\t提示"};
  f.printFlags = 0x3F;
  f.margins = {10, 11, 12, 13};
  f.fontNames = {"黑体", "宋体"};
  f.color = 0x00EEEEEE;
  f.dataColorMode = 1;
  f.labelColorMode = 1;
  // Five different values, so the nine entries of ColorPlan show where each came from: the third
  // value fills entries 0 and 1, the second fills 3, 5, 6 and 7, and the first lands in entry 8.
  f.colors = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555};
  testsupport::RpfHeadCell head;
  head.name = "HH1";
  // The cell is 200 wide and 30 high, and its vertical coordinates are negative, so signed values
  // are covered too.
  head.rect = {5, -40, 205, -10};
  head.main.props = CanonicalHeadCellProps();
  head.main.text = "标题";
  // The last number is an index into fontNames: 0 gives 黑体, which the first test expects as the
  // font name. The size comes first.
  head.main.font = {20, 1, 0x0000FF, 0};
  f.heads = {head};
  f.rows = 2;
  f.cols = 3;
  f.heights = {30, 26};
  f.widths = {80, 90, 100};
  f.originX = 3;
  f.originY = 50;
  RpfDataBlock integer;
  integer.id = 1;
  integer.type = 0;
  // Together 0x0D, read back as Havesprt, AutoSum and IsUnitAdjust all being true.
  integer.flags = 0x08 | 0x01 | 0x04;
  // The first string is the formula as text and becomes FormulaZz; the second holds the same
  // formula in its coded form.
  integer.formulas = std::array<std::string, 4>{"[B2]*2",
                                                "I\x01"
                                                "B2",
                                                "", ""};
  integer.prefix = "约";
  integer.suffix = "元";
  integer.detailName = "合计";
  RpfDataBlock numeric;
  numeric.id = 2;
  numeric.type = 1;
  numeric.width = 14;
  numeric.decimals = 2;
  numeric.defaultValue = std::make_pair(std::string("0"), std::string("N\x01"
                                                                      "0"));
  // Two lines, each ended by a line break, which must load as two items and not three.
  numeric.note = "第一行\r\n第二行\r\n";
  numeric.dbFieldName = "JE";
  numeric.flags = 0;
  RpfDataBlock text;
  text.id = 3;
  text.type = 3;
  text.width = 40;
  // The binding travels as name, display format 2, index 1 and the subtree 01*; format and index
  // are different numbers so that a swap would show.
  text.code = testsupport::RpfCode{"HY", 2, 1, std::string("01*")};
  text.enums = std::vector<std::string>{"甲", "乙"};
  // Together 0x38, read back as EnumInput, AllowKey and OnlyAcceptLeaf.
  text.flags = 0x08 | 0x10 | 0x20;
  // Positions run row by row, 2 x 3 = 6 of them: indexes 0 to 2 are A1 to C1, and 3 to 5 are A2 to
  // C2.
  f.positions = {LabelPosition("项目"), LabelPosition("金额"), LabelPosition("行业"),
                 DataPosition(integer), DataPosition(numeric), DataPosition(text)};
  // Right and bottom borders are kept on the grid's outer edge.
  f.positions[5].flags = 15 | 64 | 16;
  f.positions[5].main.right = {0, 1, 0};
  // The middle number is the width; the first test finds the 2 on the bottom border of C2.
  f.positions[5].main.bottom = {2, 2, 0x00FF00};
  f.positions[0].main.font = {9, 0, 0, -1};
  f.calcOrder = "B2||A2";
  // The tab divides the text: LRB XJB becomes RelationshipRps and the rest becomes ExtraText.
  f.dependents = "LRB XJB\tmore";
  return f;
}

TEST(ReportFile, HandMadeFileReadsIntoTheMembersAndWritesBackTheSameBytes) {
  const std::string file = BuildRpf(FixedTable());
  Loaded l;
  l.Read(file);
  TReport &r = *l.report;
  EXPECT_EQ(r.DesignRef, "设计引用");
  EXPECT_EQ(r.MaxCellUniqueId, 7);
  EXPECT_EQ(r.Kind, rkFixed);
  EXPECT_EQ(r.FixCols, 1);
  EXPECT_EQ(r.FixRows, 2);
  EXPECT_EQ(r.viewRate, 4);
  EXPECT_EQ(r.DetailName, "资产负债表");
  EXPECT_EQ(r.Alias, "资产");
  EXPECT_TRUE(r.SortByKeyCell && r.DesignFlag && r.PrintZero && r.NeedSubmit);
  EXPECT_FALSE(r.IsAutoSum || r.D2SubHJ || r.NeedHandRound);
  EXPECT_EQ(r.PlanarGatherFilter.zzexp, "[A1]>0");
  EXPECT_FALSE(r.NeedAdjust);
  EXPECT_EQ(r.Groupname, "基本报表");
  EXPECT_EQ(r.Specialcodelist.Count(), 2);
  ASSERT_EQ(r.AuditLines.Count(), 1);
  EXPECT_EQ(r.PrintOption.Margins, (TRect{10, 11, 12, 13}));
  EXPECT_TRUE(r.PrintOption.Landscape);
  EXPECT_EQ(r.Color, 0x00EEEEEE);
  EXPECT_FALSE(r.LabelsButtonFace);
  // Integer takes numeric, memo/graphic/OLE take character.
  EXPECT_EQ(r.ColorPlan,
            (std::array<std::int32_t, 9>{0x333333, 0x333333, 0x555555, 0x222222, 0x444444, 0x222222,
                                         0x222222, 0x222222, 0x111111}));
  ASSERT_EQ(r.Labels().HeadCellCount(), 1);
  THeadMainCell *head = r.Labels().HeadCellByName("HH1")->HeadMainCell();
  EXPECT_EQ(head->Text, "标题");
  EXPECT_EQ(head->Font.Name, "黑体");
  EXPECT_EQ(head->Font.Size, 20);
  EXPECT_EQ(head->Rect, (TRect{5, -40, 205, -10}));
  EXPECT_EQ(r.RowHeights, (std::vector<std::int32_t>{30, 26}));
  EXPECT_EQ(r.ColWidths, (std::vector<std::int32_t>{80, 90, 100}));
  EXPECT_EQ(r.GridOriginY, 50);
  // CellAt takes the row first and counts from zero, so (1, 2) is C2.
  EXPECT_EQ(r.CellAt(1, 2)->MainCell()->Borders[bdBottom].Width, 2);
  EXPECT_EQ(r.CellAt(0, 0)->MainCell()->Font.Size, 9);
  ASSERT_EQ(r.DataCells.size(), 3u);
  TDataCell *a2 = r.DataCellByRef("A2");
  EXPECT_EQ(a2->Id, 1);
  EXPECT_TRUE(a2->Havesprt && a2->AutoSum && a2->IsUnitAdjust);
  EXPECT_EQ(a2->FormulaZz, "[B2]*2");
  EXPECT_EQ(a2->Extras().Prefix, "约");
  EXPECT_EQ(a2->Extras().Suffix, "元");
  EXPECT_EQ(a2->DetailName, "合计");
  // Only A2 was given a formula, so it alone is in this list.
  EXPECT_EQ(r.FormulaCells.size(), 1u);
  TDataCell *b2 = r.DataCellByRef("B2");
  EXPECT_EQ(b2->Len, 14);
  EXPECT_EQ(b2->Dec, 2);
  EXPECT_EQ(b2->Extras().DefaultValueZz, "0");
  EXPECT_EQ(b2->Extras().Note.Count(), 2);
  EXPECT_EQ(b2->Extras().DBFieldName, "JE");
  EXPECT_FALSE(b2->IsUnitAdjust);
  TDataCell *c2 = r.DataCellByRef("C2");
  EXPECT_TRUE(c2->IsCodeCell());
  EXPECT_EQ(c2->CodeName, "HY");
  EXPECT_EQ(c2->CodeDisplayFormat, 2);
  EXPECT_EQ(c2->CodeIndex, 1);
  EXPECT_EQ(c2->Extras().SubTreeCode, "01*");
  EXPECT_TRUE(c2->EnumInput && c2->AllowKey && c2->OnlyAcceptLeaf);
  EXPECT_EQ(c2->Extras().Enums.Count(), 2);
  EXPECT_EQ(r.CalcOrder, "B2||A2");
  EXPECT_EQ(r.RelationshipRps, "LRB XJB");
  EXPECT_EQ(r.ExtraText, "more");
  // Loading must not leave the report marked as changed.
  EXPECT_FALSE(r.RecordChanged);

  EXPECT_EQ(l.Write(), file);
}

// Check formulas become items on loading; unchanged items write the stored
// lines back as they were, changed ones are written from the items.
TEST(ReportFile, AuditLinesBecomeItemsAndStayAsStoredUntilChanged) {
  RpfFields f = FixedTable();
  // Where the first line has its tag SH000001, this one has TRUE, so its item must be given a tag
  // during loading.
  f.auditLines.push_back("01[A3]>1\tN\x01"
                         "A3\tTRUE\tinfodetail=x\t说明");
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  TReport &r = *l.report;
  ASSERT_EQ(r.AuditItems.Count(), 3); // the built-in item first
  EXPECT_EQ(r.AuditItems.At(1)->audittag, "SH000001");
  EXPECT_FALSE(r.AuditItems.At(2)->audittag.empty()); // a tag of its own
  EXPECT_TRUE(r.AuditItems.At(2)->canEditAuditNote);
  // The tag made during loading must not reach the file while the item is unchanged, or merely
  // opening and saving would alter the bytes.
  EXPECT_EQ(l.Write(), file);

  r.AuditItems.At(2)->note = "改过";
  Loaded again;
  again.Read(l.Write());
  // Three items but two lines: the built-in item is not stored.
  ASSERT_EQ(again.report->AuditLines.Count(), 2);
  EXPECT_EQ(again.report->AuditLines[0], f.auditLines[0]);
  EXPECT_EQ(again.report->AuditItems.At(2)->note, "改过");
  // Once the changed item is written from its members, its generated tag is saved with it and
  // stays the same after reloading.
  EXPECT_EQ(again.report->AuditItems.At(2)->audittag, r.AuditItems.At(2)->audittag);
}

// Stored kind codes: what they read as, and what a report of that kind
// writes back.
TEST(ReportFile, KindCodesReadAndWriteBackAsTheTablesSay) {
  // One row gives the stored code, the Kind expected after reading, the code expected after
  // writing, and the report name. Codes 0, 3 and 4 all read as Kind 0, yet 3 and 4 are written
  // back as they were, so the stored code must survive beside Kind.
  struct Case {
    std::uint8_t code;
    int kind;
    std::uint8_t written;
    const char *name;
  } cases[] = {{0, 0, 0, "R1"},
               {1, 1, 1, "R1"},
               {2, 2, 2, "R1"},
               {3, 0, 3, "R1"},
               {4, 0, 4, "R1"},
               {5, 3, 5, "R1"},
               {6, 4, 6, "R1"},
               {7, 5, 7, "R1"},
               {8, 6, 8, "R1"},
               {0, 0, 4, "XXB"},
               {3, 0, 4, "XXB"},
               // The unit-list code reads as a fixed table: a unit-list
               // report of another kind keeps its own code.
               {1, 1, 1, "XXB"},
               {5, 3, 5, "XXB"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    RpfFields f;
    f.kindCode = c.code;
    // Codes 5, 6 and 7 are followed by a record of their own, given here in its all-zero form. For
    // 7 it is only a four-byte count of zero.
    if (c.code == 7)
      f.analysisObject = std::string(4, '\0'); // no floating rows
    // One byte, four empty strings of one byte each and two more bytes make 7. The length is
    // passed explicitly because the literal would otherwise end at its first zero.
    if (c.code == 5)
      f.analysisObject = std::string("\0\0\0\0\0\0\0", 7);
    // The 7 bytes of the list record, preceded by a byte, an empty string and a four-byte number:
    // 1 + 1 + 4 + 7 = 13.
    if (c.code == 6)
      f.analysisObject = std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0", 13);
    Loaded l;
    l.Read(BuildRpf(f), c.name);
    EXPECT_EQ(l.report->Kind, c.kind);
    const std::string back = l.Write();
    // The kind byte lies five bytes after the first zero byte and carries 0x40 on top of the code,
    // so code 5 is found as 0x45.
    EXPECT_EQ(static_cast<unsigned char>(back[back.find('\0') + 5]), c.written | 0x40);
    Loaded again;
    again.Read(back, c.name);
    EXPECT_EQ(again.report->Kind, c.kind);
    // After one save the file must be stable, even in the rows where the first save changed the
    // code.
    EXPECT_EQ(again.Write(), back);
  }
  // Codes outside the table must be refused, not mapped to some default kind.
  for (std::uint8_t code : {9, 11, 15}) {
    RpfFields f;
    f.kindCode = code;
    Loaded l;
    EXPECT_THROW(l.Read(BuildRpf(f)), rtl::EReadError);
  }
}

TEST(ReportFile, OlderFilesAndEdgeValuesReadAsThePartSays) {
  // No extended block: defaults, and the block is written back.
  RpfFields f;
  f.extBlock = false;
  // A stored height of 0 reads as the default 30.
  f.dataRowHeight = 0;
  f.dependents = "LRB";
  // A negative area count means no areas and is not an error.
  f.areaCount = -3;
  Loaded l;
  l.Read(BuildRpf(f));
  EXPECT_TRUE(l.report->IsVisible);
  EXPECT_TRUE(l.report->NeedAdjust);
  EXPECT_EQ(l.report->Groupname, "分析报表");
  EXPECT_EQ(l.report->Planar_DataRowHeight, 30);
  EXPECT_EQ(l.report->RelationshipRps, "LRB");
  EXPECT_EQ(l.report->ExtraText, "");
  EXPECT_TRUE(l.report->AnalysisAreas.empty());
  // From here the fields are changed into what the writer should produce: the block is present,
  // height 30 and the default group are spelled out, and the dependents end with a tab even though
  // no extra text follows it.
  f.extBlock = true;
  f.dataRowHeight = 30;
  f.dependents = "LRB\t";
  f.areaCount.reset();
  f.extProps = {CanonicalExtProps(false)};
  f.group = "分析报表";
  EXPECT_EQ(l.Write(), BuildRpf(f));

  // A group the task may not know is told to it for analysis reports only.
  RpfFields analysis;
  analysis.kindCode = 2;
  analysis.group = "";
  l.Read(BuildRpf(analysis));
  EXPECT_EQ(l.report->Groupname, "分析报表");
  // The task is the one used by the first read, where the same default group was filled in for a
  // fixed table. Exactly one entry shows that only the analysis report passed it on.
  EXPECT_EQ(l.task.groups, std::vector<std::string>{"分析报表"});
}

// A property text whose quote never closes swallows the keys after it; the
// writer sets those keys again after it. Saved once, the file then stays
// the same on every save.
TEST(ReportFile, PropertyTextsWithAnUnclosedQuoteStopGrowing) {
  RpfFields f = FixedTable();
  // A doubled quote inside a quoted value stands for one quote character, so the quote opened
  // before a is still open after b and the following keys fall into the value.
  f.heads[0].main.props = "Tip=\"a\"\"b;" + CanonicalHeadCellProps();
  f.extProps = {"Mark=\"\"\";" + CanonicalExtProps(false)};
  Loaded l;
  l.Read(BuildRpf(f));
  // This first save may differ from the input, since the swallowed keys are set again; only the
  // second save is compared, and with the first.
  const std::string once = l.Write();
  Loaded again;
  again.Read(once);
  EXPECT_EQ(again.report->Labels().HeadCellByName("HH1")->HeadMainCell()->Text, "标题");
  EXPECT_EQ(again.Write(), once);
}

// The print keys of the extended properties read into the options and
// write back the same bytes; an empty printer or flag keeps the option.
TEST(ReportFile, PrintKeysOfTheExtendedPropertiesTravelBothWays) {
  RpfFields f;
  // The writer has to reproduce this text exactly, so the order and letter case of the keys matter
  // as well as their values.
  f.extProps = {"AdjustDatahead=;BalanceRoots=;DelayBalanceRoots=;dispcondition=;"
                "FloatRowCount=12;FloatColCount=5;FixRowCount=2;FixColCount=1;"
                "MultiPage=true;PageType=8;PageSizex=2970;PageSizey=4200;PrinterName=HP;"
                "ColorRow=false;useColorPlanColor=true;AnalysisId=;addprops=;initdata=;"
                "auditTagPreSet=;auditHash="};
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  // Refers into the report held by l, so it is valid only until the next l.Read; the defaults are
  // therefore read into another object below.
  const TPrintOption &print = l.report->PrintOption;
  EXPECT_EQ(print.FloatRows, 12);
  EXPECT_EQ(print.FloatCols, 5);
  EXPECT_EQ(print.FixedRows, 2);
  EXPECT_EQ(print.FixedCols, 1);
  EXPECT_TRUE(print.MultiPage);
  EXPECT_EQ(print.PageType, 8);
  EXPECT_EQ(print.PageWidth, 2970);
  EXPECT_EQ(print.PageHeight, 4200);
  EXPECT_EQ(print.PrinterName, "HP");
  EXPECT_EQ(l.Write(), file);

  f.extProps = {CanonicalExtProps(false)};
  Loaded defaults;
  defaults.Read(BuildRpf(f));
  // Compared with a fresh TPrintOption, so the test holds whatever the default number is.
  EXPECT_EQ(defaults.report->PrintOption.FloatRows, TPrintOption{}.FloatRows);
  EXPECT_FALSE(defaults.report->PrintOption.MultiPage);
  EXPECT_EQ(defaults.report->PrintOption.PrinterName, "");
}

TEST(ReportFile, ListsOf255AndMoreItemsTravelInTheLastString) {
  RpfFields f;
  // 300 is more than one byte can count, so the list cannot travel in the ordinary way.
  for (int i = 0; i < 300; ++i)
    f.specialCodes.push_back("C" + std::to_string(i));
  f.extProps = {CanonicalExtProps(false)};
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  ASSERT_EQ(l.report->Specialcodelist.Count(), 300);
  EXPECT_EQ(l.report->Specialcodelist[299], "C299");
  EXPECT_EQ(l.Write(), file);
  // 255 is the boundary itself: it would still fit in a byte, but already takes the long way.
  f.specialCodes.resize(255);
  l.Read(BuildRpf(f));
  EXPECT_EQ(l.report->Specialcodelist.Count(), 255);
  EXPECT_EQ(l.Write(), BuildRpf(f));
}

TEST(ReportFile, StyleSequencesComeFromTheExtendedProperties) {
  RpfFields f;
  // The value is quoted because it holds an equals sign of its own. It must land in
  // StyleSequences[2] and leave index 0 empty.
  f.extProps = {"notVisibleExpSequence=\"B1=R1->A1,R1->C1\";" + CanonicalExtProps(false)};
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  EXPECT_EQ(l.report->StyleSequences[0].Count(), 0);
  // B1 reads both R1->A1 and R1->C1; asking with a lower-case c1 shows that the lookup ignores
  // case.
  EXPECT_EQ(l.report->StyleSequences[2].TargetsReading("R1", "c1"), std::vector<std::string>{"B1"});
  EXPECT_EQ(l.Write(), file);
}

TEST(ReportFile, DataCellBlocksFollowTheirTypes) {
  RpfFields f;
  f.extProps = {CanonicalExtProps(false)};
  f.fontNames = {"宋体"};
  f.rows = 1;
  f.cols = 4;
  RpfDataBlock wide; // character cell wider than a byte
  wide.type = 3;
  // The width field is at 255 while exSize=300 in the properties below gives the real length, so
  // A1 must load with Len 300.
  wide.width = 255;
  RpfPosition widePos = DataPosition(wide);
  widePos.main.props = "input.isMultiExp=false;input.multiExp.zz=;input.multiExp.hz=;"
                       "exSize=300;autoGetPre=true;IsOrderCell=false;" +
                       CanonicalCellStyleProps();
  RpfDataBlock logical;
  logical.type = 2;
  logical.logicFormat = 3;
  RpfDataBlock date;
  date.type = 4;
  date.dateFormat = 2;
  date.id = 9;
  RpfDataBlock coded; // code binding on an integer cell: dropped
  coded.type = 0;
  coded.width = 6;
  coded.code = testsupport::RpfCode{"HY", 0, 0, std::nullopt};
  f.positions = {widePos, DataPosition(logical), DataPosition(date), DataPosition(coded)};
  Loaded l;
  l.Read(BuildRpf(f));
  EXPECT_EQ(l.report->DataCellByRef("A1")->Len, 300);
  EXPECT_EQ(l.report->DataCellByRef("B1")->LogicFormat, 3);
  EXPECT_EQ(l.report->DataCellByRef("C1")->DateFormat, 2);
  TDataCell *d1 = l.report->DataCellByRef("D1");
  EXPECT_FALSE(d1->CodeBound);
  EXPECT_EQ(d1->CodeName, "");
  // Dropping the binding leaves the stored width of 6 alone.
  EXPECT_EQ(d1->Len, 6);
  // Reading plain cells leaves them without extras (empty "dataRange" too).
  for (const TDataCell *cell : l.report->DataCells)
    EXPECT_EQ(cell->Exts, nullptr) << cell->Owner->CellName();
  // The fields are copied before the binding is removed, so the file read further down still
  // contains it.
  std::string expected = BuildRpf([&] {
    RpfFields g = f;
    g.positions[3].main.data.code.reset();
    return g;
  }());
  EXPECT_EQ(l.Write(), expected);

  // DbVersion 2 makes every integer cell 10 wide.
  l.task.dbVersion = 2;
  l.Read(BuildRpf(f));
  EXPECT_EQ(l.report->DataCellByRef("D1")->Len, 10);

  // AutoSum is kept on numeric cells and never written for others.
  l.task.dbVersion = 1;
  l.Read(BuildRpf(f));
  l.report->DataCellByRef("A1")->AutoSum = true;
  l.report->DataCellByRef("D1")->AutoSum = true;
  // Write finishes before Read replaces the report. A1 is a character cell and loses the mark; D1
  // is an integer cell and keeps it.
  l.Read(l.Write());
  EXPECT_FALSE(l.report->DataCellByRef("A1")->AutoSum);
  EXPECT_TRUE(l.report->DataCellByRef("D1")->AutoSum);
}

// Pictures, the analysis objects of lists and floating tables, linked
// indicators and analysis areas come back byte for byte.
TEST(ReportFile, OptionalRecordsOfAnalysisReportsComeBackWhole) {
  // Strings and bytes in the order the list record needs: the fourth string becomes SortZbs and
  // the 1 after it becomes Descending.
  RpfWriter list;
  list.Byte(0);
  list.Str("");
  list.Str("");
  list.Str("");
  list.Str("A2,B2");
  list.Byte(1);
  list.Byte(0);
  RpfWriter pictures[4];
  // The size in the header is 0x16, or 22: two letters, four size bytes and 16 bytes of content.
  // This record has no separate length, so the reader must rely on that number to find the end of
  // the picture.
  std::string bmp = "BM";
  bmp += std::string("\x16\0\0\0", 4) + std::string(16, 'x');
  pictures[0].Str("P0");
  pictures[0].Int(7);
  pictures[0].Byte(0);
  pictures[0].bytes += bmp;
  // The other kinds store their length, 3, before the three bytes of data. Kind 1 has one more
  // number after the data.
  for (int kind = 1; kind < 4; ++kind) {
    pictures[kind].Str("P" + std::to_string(kind));
    pictures[kind].Int(kind);
    pictures[kind].Byte(static_cast<std::uint8_t>(kind));
    pictures[kind].Int(3);
    pictures[kind].bytes += "abc";
    if (kind == 1)
      pictures[kind].Int(3);
  }
  RpfWriter area;
  area.Str("LRB");
  for (int v : {0, 1, 2, 3})
    area.Int(v);
  area.Byte(1);
  area.List({"[A1]>0"});
  // Counts the entries written by the loop below and must match its two names.
  area.Int(2);
  for (const char *zb : {"A1", "B1"}) {
    area.Str(zb);
    area.Str("");
    area.Byte(3);
  }
  // The first byte selects the class of the linked object: 0 gives a TZb and 4 a TSubCodeFloatZb.
  RpfWriter zb, floatZb;
  zb.Byte(0);
  zb.Str("ZB01");
  floatZb.Byte(4);
  for (const char *s : {"HY", "h", "disp", "d", "", "", "reserved"})
    floatZb.Str(s);
  // Follows the seven strings of the loop and is read as CodeGroup, while the third string, disp,
  // becomes the display expression.
  floatZb.Str("HYDM");
  floatZb.Byte(2);

  RpfFields f;
  f.kindCode = 5; // list
  f.extProps = {CanonicalExtProps(true)};
  f.analysisObject = list.bytes;
  for (const auto &p : pictures)
    f.pictures.push_back(p.bytes);
  f.fontNames = {"宋体"};
  f.rows = 1;
  f.cols = 3;
  RpfDataBlock linked;
  linked.link = zb.bytes;
  RpfDataBlock floating;
  floating.link = floatZb.bytes;
  RpfPosition picture;
  picture.main.kind = 3;
  picture.main.props = testsupport::CanonicalBlankLabelProps();
  // The cell refers to its picture by name, here the second record in pictures.
  picture.main.pictureName = "P1";
  f.positions = {DataPosition(linked), DataPosition(floating), picture};
  f.areas = {area.bytes};
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  TReport &r = *l.report;
  auto *query = dynamic_cast<TListQuery *>(r.AnalyseObj.get());
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->SortZbs, "A2,B2");
  EXPECT_TRUE(query->Descending);
  ASSERT_EQ(r.Pictures.size(), 4u);
  EXPECT_EQ(r.Pictures[0].Data, bmp);
  EXPECT_EQ(r.Pictures[1].Data, "abc");
  ASSERT_EQ(r.AnalysisAreas.size(), 1u);
  EXPECT_EQ(r.AnalysisAreas[0]->exprpf, "LRB");
  EXPECT_EQ(r.AnalysisAreas[0]->Zbs.size(), 2u);
  auto *link = dynamic_cast<TZb *>(r.DataCellByRef("A1")->LinkedObject.get());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Name, "ZB01");
  auto *sub = dynamic_cast<TSubCodeFloatZb *>(r.DataCellByRef("B1")->LinkedObject.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->CodeGroup, "HYDM");
  EXPECT_EQ(sub->Display.zzexp, "disp");
  EXPECT_EQ(r.LinkedObjects.size(), 2u);
  EXPECT_EQ(l.Write(), file);

  // A task of version 1.0 stores areas without names.
  l.task.version = 1.0;
  // Cuts off the name LRB, which takes four bytes: one for the length and three letters.
  f.areas = {area.bytes.substr(4)};
  l.Read(BuildRpf(f));
  EXPECT_EQ(l.report->AnalysisAreas[0]->exprpf, "");
  EXPECT_EQ(l.Write(), BuildRpf(f));

  // On a fixed table links are neither read nor written.
  f.kindCode = 0;
  f.analysisObject.clear();
  f.extProps = {CanonicalExtProps(false)};
  f.positions[0].main.data.link.reset();
  // The flag bit is set but no link bytes follow. A reader that obeyed the bit on a fixed table
  // would take the next bytes for a link and lose its place.
  f.positions[0].main.data.flags |= 0x80;
  f.positions[1].main.data.link.reset();
  l.Read(BuildRpf(f));
  EXPECT_EQ(l.report->LinkedObjects.size(), 0u);
  // The writer clears that bit, so it is removed from the expected bytes.
  f.positions[0].main.data.flags &= 0x7F;
  EXPECT_EQ(l.Write(), BuildRpf(f));
}

TEST(ReportFile, FloatingAndHorizontalListObjectsComeBack) {
  // The 2 reads as TotalBlock, then come the key cell and the first block column. The rest has the
  // same layout as the plain list record.
  RpfWriter hori;
  hori.Byte(2);
  hori.Str("A1");
  hori.Int(3);
  hori.Byte(0);
  hori.Str("");
  hori.Str("");
  hori.Str("");
  hori.Str("B1");
  hori.Byte(0);
  hori.Byte(0);
  RpfWriter floating;
  // A count of 2, followed by the two values 4 and 6 that end up in FloatRowCols.
  floating.Int(2);
  floating.Int(4);
  floating.Int(6);
  for (auto [code, bytes] : {std::pair<int, std::string>{6, hori.bytes}, {7, floating.bytes}}) {
    RpfFields f;
    f.kindCode = static_cast<std::uint8_t>(code);
    f.extProps = {CanonicalExtProps(false)};
    f.analysisObject = bytes;
    Loaded l;
    l.Read(BuildRpf(f));
    EXPECT_EQ(l.Write(), BuildRpf(f));
    if (auto *h = dynamic_cast<THoriList *>(l.report->AnalyseObj.get())) {
      EXPECT_TRUE(h->TotalBlock);
      EXPECT_EQ(h->KeyCell, "A1");
      EXPECT_EQ(h->FirstBlockCol, 3);
      EXPECT_EQ(h->SortZbs, "B1");
    } else {
      auto *fl = dynamic_cast<TFloatFormatCal *>(l.report->AnalyseObj.get());
      ASSERT_NE(fl, nullptr);
      EXPECT_EQ(fl->FloatRowCols, (std::vector<std::int32_t>{4, 6}));
    }
  }
}

TEST(ReportFile, ListReportsThatLostTheirObjectStillReadBack) {
  for (std::uint8_t code : {5, 6, 7}) {
    SCOPED_TRACE(code);
    RpfFields f;
    f.kindCode = code;
    f.analysisObject = code == 7 ? std::string(4, '\0') : std::string(code == 5 ? 7 : 13, '\0');
    Loaded l;
    l.Read(BuildRpf(f));
    // Without its object the report must still write a record the reader accepts, because the kind
    // code in the file promises one.
    l.report->AnalyseObj.reset();
    Loaded again;
    again.Read(l.Write());
    // Codes 5, 6 and 7 read as kinds 3, 4 and 5.
    EXPECT_EQ(again.report->Kind, code - 2);
    EXPECT_NE(again.report->AnalyseObj, nullptr);
  }
}

TEST(ReportFile, PlanarDataRowKeepsTheHeightItWasLoadedWith) {
  RpfFields f;
  f.kindCode = 1;
  f.extProps = {CanonicalExtProps(true)};
  f.fontNames = {"宋体"};
  f.rows = 2;
  f.cols = 1;
  f.heights = {24, 40};
  f.positions = {LabelPosition("项目"), DataPosition(RpfDataBlock{})};
  const std::string file = BuildRpf(f);
  Loaded l;
  l.Read(file);
  EXPECT_TRUE(l.report->hzneedxiaoji);
  EXPECT_EQ(l.report->SavedDataRowHeight, 40);
  // The live height changes to 99, but the file must still get the 40 kept in SavedDataRowHeight.
  l.report->RowHeights[1] = 99;
  EXPECT_EQ(l.Write(), file);

  TReport copy(&l.task);
  CopyReportDefinition(copy, *l.report);
  // The copy also takes the saved 40, not the 99 of its source.
  EXPECT_EQ(copy.RowHeights[1], 40);
  EXPECT_EQ(copy.DataCells.size(), 1u);
}

TEST(ReportFile, WritingNamesWhatTheFormReduces) {
  Loaded l;
  l.Read(BuildRpf(FixedTable()));
  EXPECT_TRUE(ReportFileLimitWarnings(*l.report).empty());
  // Row 0, column 1 is B1, the name looked for in the first warning. A size of 300 does not
  // survive saving and comes back as 20.
  l.report->CellAt(0, 1)->MainCell()->Font.Size = 300;
  // 300 items push the list past 254, and the last one holds a line break.
  for (int i = 0; i < 300; ++i)
    l.report->Specialcodelist.Add(i == 299 ? "a\r\nb" : "x");
  std::vector<std::string> warnings = ReportFileLimitWarnings(*l.report);
  // One warning for the font and one for the list: the 300 additions must not give a warning each.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("B1"), std::string::npos);
  // The report is still written, in the reduced form.
  l.Read(l.Write());
  EXPECT_EQ(l.report->CellAt(0, 1)->MainCell()->Font.Size, 20);
  // The two items of the table and the 300 added make 302; the item with the line break splits in
  // two on reading, which gives 303.
  EXPECT_EQ(l.report->Specialcodelist.Count(), 303);
}

// Every cut of a small file and a few hundred mutations give a read error
// (or a report), never a crash or a runaway allocation.
TEST(ReportFile, DamagedFilesGiveTheReadErrorNeverACrash) {
  const std::string file = BuildRpf(FixedTable());
  // The full length is left out, so each cut lacks at least one byte and must be refused.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    SCOPED_TRACE(cut);
    Loaded l;
    EXPECT_THROW(l.Read(file.substr(0, cut)), rtl::EReadError);
  }
  // The fixed seed makes the same damage on each run, so a failing number i can be reproduced.
  std::mt19937 random(20261213);
  int errors = 0;
  for (int i = 0; i < 400; ++i) {
    std::string damaged = file;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c)
      damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
    // Every other file is the task's unit-list report.
    const std::string name = i % 2 ? "XXB" : "R1";
    Loaded l;
    try {
      // The check for the end of the stream is off, as a changed length or count may let the
      // reader finish early.
      l.Read(damaged, name, false);
    } catch (const rtl::Exception &) {
      // A refusal is a valid outcome, provided it is one of the library's exceptions; anything
      // else escapes and fails the test.
      ++errors;
      continue;
    }
    // What reads writes, and what was written reads back to the same file.
    const std::string written = l.Write();
    Loaded again;
    ASSERT_NO_THROW(again.Read(written, name)) << i;
    EXPECT_EQ(again.Write(), written) << i;
  }
  // Guards the loop itself: if no mutation were refused, it would have shown nothing about errors.
  EXPECT_GT(errors, 0);

  // Counts far beyond the file are refused before anything is made.
  RpfWriter hugeCount;
  // Claims 2147483647 entries and supplies none; the count has to be checked against the remaining
  // bytes before memory is reserved.
  hugeCount.Int(0x7FFFFFFF);
  RpfFields floating;
  floating.kindCode = 7;
  floating.analysisObject = hugeCount.bytes;
  Loaded l;
  EXPECT_THROW(l.Read(BuildRpf(floating)), rtl::EReadError);
  // From the end of an empty file: head/tail count, grid sizes, origin,
  // area count, evaluation order, dependent reports.
  const std::string empty = BuildRpf(RpfFields{});
  // The sum is 19, so the two places overwritten below start 23 and 19 bytes before the end. A
  // change to the end of the format needs a change here.
  const std::size_t tail = 2 + 1 + 4 + 8 + 2 + 2;
  for (std::size_t at : {empty.size() - tail - 4, empty.size() - tail}) {
    std::string damaged = empty;
    // These bytes are 0x7FFFFFFF with the lowest byte first.
    damaged.replace(at, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_THROW(l.Read(damaged), rtl::EReadError);
  }
}

// Sizes and corners from a file are added, subtracted and zoomed as int:
// a report whose geometry passes the limit is refused before it is used;
// one at the limit is shown, aligned and saved without overflowing.
TEST(ReportFile, GeometryBeyondTheSheetLimitIsRefused) {
  constexpr std::int32_t kMax = MaxSheetCoordinate;
  constexpr std::int32_t kHeadMax = MaxHeadCellCoordinate;
  constexpr std::int32_t kHuge = 0x7FFFFFFF;
  // Each case alters a valid fixed table in one respect; refused tells whether the reader must
  // reject the result.
  struct Case {
    const char *what;
    std::function<void(RpfFields &)> change;
    bool refused;
  } cases[] = {
      {"column widths past the limit together",
       [](RpfFields &f) {
         // The first width is allowed on its own; only the sum, kMax + 190, breaks the limit.
         f.widths = {kMax, 90, 100};
       },
       true},
      {"huge columns",
       [](RpfFields &f) {
         // Two such widths overflow a 32-bit sum, so the check itself must not add them up as int.
         f.widths = {kHuge, kHuge, 100};
       },
       true},
      {"negative heights",
       [](RpfFields &f) {
         f.heights = {-kHuge, -kHuge};
       },
       true},
      {"origin", [](RpfFields &f) { f.originY = kHuge; }, true},
      {"head cell corner",
       [](RpfFields &f) {
         // This is the smallest 32-bit number, written as a subtraction because its positive
         // counterpart does not fit.
         f.heads[0].rect = {-kHuge - 1, 0, 10, 20};
       },
       true},
      {"head cell wider than the limit",
       [](RpfFields &f) {
         // The width is twice kMax, so the distance between the corners has to be checked and not
         // just each corner.
         f.heads[0].rect = {-kMax, 0, kMax, 20};
       },
       true},
      {"everything at the limits",
       [](RpfFields &f) {
         // The widths add up to kMax - 10, and the heights below to exactly kMax.
         f.widths = {kMax - 200, 90, 100};
         f.heights = {kMax - 30, 30};
         f.originX = -kMax;
         f.originY = kMax;
         // Both sides are exactly kMax long: for the width, kHeadMax - (kHeadMax - kMax).
         f.heads[0].rect = {kHeadMax - kMax, -kHeadMax, kHeadMax, kMax - kHeadMax};
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RpfFields f = FixedTable();
    c.change(f);
    Loaded l;
    if (c.refused) {
      // Written out instead of using EXPECT_THROW, so that the message can be compared as well.
      try {
        l.Read(BuildRpf(f));
        ADD_FAILURE() << "read";
      } catch (const rtl::EReadError &e) {
        EXPECT_EQ(e.Message, SheetGeometryTooLargeText);
      }
      continue;
    }
    l.Read(BuildRpf(f));
    TReport &r = *l.report;
    r.ZoomX = r.ZoomY = 4.0f;
    // Checked at four times the size in both directions: a sum that wrapped around would break
    // this equality.
    EXPECT_EQ(r.Geometry().SheetExtent().X - r.Geometry().GridOffsetPixels().X,
              r.Geometry().GridExtent().X);
    THeadMainCell *head = r.Labels().HeadCellByName("HH1")->HeadMainCell();
    // Aligned anywhere, the cell is written where a reader takes it.
    for (std::uint8_t align : {1, 2, 3}) {
      head->HoriAlignOption = align;
      r.Labels().AlignHeadCells();
      // The result is not looked at; the call is there to run its arithmetic at the extreme
      // coordinates.
      head->IsAboveGridEnd();
      Loaded again;
      // Reading throws if alignment moved the cell beyond the limit, which would fail the test.
      again.Read(l.Write());
    }
  }
  // A reference with any number of column letters names no cell.
  Loaded l;
  l.Read(BuildRpf(FixedTable()));
  EXPECT_EQ(l.report->CellByRef("AAAAAAAAAAAAAAAA1"), nullptr);
  EXPECT_EQ(l.report->CellByRef("ZZZZZZZZZZZZZZZZZZZZZZ9999"), nullptr);
  EXPECT_NE(l.report->CellByRef("B2"), nullptr);
}

TEST(ReportFile, FilesAreLoadedByNameAndSavedThroughATemporaryFile) {
  testsupport::TempDir dir;
  const std::string path = fs::FromNative(dir.file("zcfzb.RPF"));
  const std::string file = BuildRpf(FixedTable());
  testsupport::WriteFileBytes(dir.file("zcfzb.RPF"), file);
  RpfTask task;
  TReport report(&task);
  LoadReportFromFile(report, path);
  // The name comes from the file name, without its extension and in capitals.
  EXPECT_EQ(report.Name, "ZCFZB");
  // Starts at -1 so that the 0 found afterwards must have been set by the call.
  int kind = -1;
  EXPECT_TRUE(PeekReportFileKind(path, kind));
  EXPECT_EQ(kind, 0);

  report.DetailName = "改过的标题";
  {
    // Lets no file grow past 16 bytes, so the save fails midway. The inner block ends the limit
    // before the files are compared and saved again.
    testsupport::FileSizeLimit limit(16);
    ASSERT_TRUE(limit.ok());
    EXPECT_THROW(SaveReportToFile(report, path), rtl::Exception);
  }
  // The failed save must leave the old report file untouched, byte for byte.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("zcfzb.RPF")), file);
  SaveReportToFile(report, path);
  TReport again(&task);
  LoadReportFromFile(again, path);
  EXPECT_EQ(again.DetailName, "改过的标题");

  testsupport::WriteFileBytes(dir.file("BAD.RPF"), file.substr(0, 40));
  try {
    LoadReportFromFile(again, fs::FromNative(dir.file("BAD.RPF")));
    FAIL();
  } catch (const rtl::EReadError &e) {
    // Only the first line of the message is compared; what follows the line break is left open.
    EXPECT_EQ(e.Message.substr(0, e.Message.find("\r\n")), "报表:BAD无法打开,可能已被损坏");
  }
  // A missing file gives false and not an exception.
  EXPECT_FALSE(PeekReportFileKind(fs::FromNative(dir.file("NONE.RPF")), kind));
  EXPECT_EQ(FloatDefinitionPath("D:\\T.QRP\\", "FDB"), "D:\\T.QRP\\_Reports\\float\\FDB.RP$");
}

} // namespace
} // namespace taskmodel
