/*
 * Checks two things that hang on the cells of a report: the hash of its structure, and the links
 * by which a blank label shows records of a variable-length report. Small fixtures build the
 * reports over a fake task, which finds reports by name and answers a link's refresh. The hash
 * tests compare with fixed digests or change one detail and look for a difference; cells changed
 * there reach the hash through AfterLoad. The link tests go from the link text through its
 * conditions and stored property keys to the list of link cells.
 */
#include "taskmodel/reports/report_links.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_constants.h"
#include "taskmodel/report_files/report_structure_hash.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {
namespace {

class LinksFakeTask : public IReportTask {
public:
  // A report whose name equals this one, in whatever case, is treated as the unit list: it has its
  // own type name and carries no links.
  std::string UnitReport = "UNITS";
  std::string UnitName;
  std::map<std::string, TReport *> Reports;
  // Counts the calls, so a test can see that each new link text led to a refresh.
  int Refreshes = 0;
  std::string UnitReportName() const override { return UnitReport; }
  std::string UnitNameCell() const override { return UnitName; }
  TReport *ReportByName(std::string_view name) const override {
    auto it = Reports.find(gbk::UpperCase(name));
    return it == Reports.end() ? nullptr : it->second;
  }
  void RefreshLink(TlinkInfor &link) override {
    ++Refreshes;
    // Differs from the 3 that the test stores beforehand and from the 1 that a new link text
    // starts at, so the final value tells which step wrote last.
    link.LinkedRecNo = 7; // as if the linked table stood on its seventh record
  }
};

// Positions count from zero. Called again on a data cell, it replaces type, length and decimals,
// and leaving out dec sets the decimals back to 0. The report's lists are not rebuilt here, so a
// test that hashes the report calls AfterLoad afterwards.
void SetDataCell(TReport &report, int row, int col, std::uint8_t type, int len, int dec = 0) {
  TMainCell *main = report.CellAt(row, col)->MainCell();
  main->Kind = ckData;
  TDataCell *data = main->DataCell();
  data->DataType = type;
  data->Len = len;
  data->Dec = dec;
}

void SetLabel(TReport &report, int row, int col, const std::string &text) {
  TMainCell *main = report.CellAt(row, col)->MainCell();
  main->Kind = ckText;
  // Drops the data object, so a cell that was a data cell before leaves no type or length behind.
  main->Data.reset();
  main->Text = text;
}

// GDZC: A1 text of 10, B1 number of 12.2, A2 date, B2 a label, and a head
// cell "ab" holding text of 30.
struct HashFixture {
  LinksFakeTask task;
  TReport report{&task};
  // The order counts: the grid needs its size before cells can be reached, and AfterLoad comes
  // last because it builds the list of data cells from what is set above it.
  HashFixture() {
    report.Name = "GDZC";
    report.SetGridSize(2, 2);
    SetDataCell(report, 0, 0, dtChar, 10);
    SetDataCell(report, 0, 1, dtNumeric, 12, 2);
    SetDataCell(report, 1, 0, dtDate, 8);
    SetLabel(report, 1, 1, "合计");
    auto head = std::make_unique<THeadCell>(&report);
    head->HeadMainCell()->Name = "ab";
    head->HeadMainCell()->DataCell()->DataType = dtChar;
    head->HeadMainCell()->DataCell()->Len = 30;
    report.Labels().AddHeadCell(std::move(head));
    report.AfterLoad();
  }
};

// Fixed digests catch a change in the order, separators or line ends of the hashed text, which a
// comparison of two fresh hashes would miss. The label at B2 gives no line, and the date and the
// number are written with widths 20 and 8, not with their stored 8 and 12.
TEST(ReportStructureHash, DigestOfSortedLinesMatchesTheHandMadeText) {
  // The lines, sorted without regard to case ("ab" between "A2" and "B1")
  // and each ended by CR LF:
  //   A1 C 10 / A2 D 20 / ab C 30 / B1 N 8 / ReportType basic / ShortName GDZC
  // MD5 of that text, worked out apart from this code.
  HashFixture f;
  EXPECT_EQ(f.report.StructureHash(), "bf13ecb19e0c2fb0ef6e36516543e7c2");

  // The unit-list report: type "xxb" and the task's unit-name cell.
  LinksFakeTask task;
  task.UnitName = "B1";
  TReport units(&task);
  // The name equals the task's unit report, and this alone brings in the type "xxb" and the extra
  // line for the unit-name cell.
  units.Name = "UNITS";
  units.SetGridSize(1, 2);
  SetLabel(units, 0, 0, "单位名称");
  SetDataCell(units, 0, 1, dtChar, 40);
  units.AfterLoad();
  // B1 C 40 / ReportType xxb / ShortName UNITS / usernamecell B1
  EXPECT_EQ(units.StructureHash(), "e2f18d564a32bfb2111d3880c98db8a6");
}

// Each case starts from a fresh fixture and changes one thing, so a difference from the base has
// one possible cause.
TEST(ReportStructureHash, OnlyNamesTypesAndTextWidthsCount) {
  const std::string base = HashFixture().report.StructureHash();
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(TReport &);
    bool changes;
  } cases[] = {
      {"numeric width", [](TReport &r) { SetDataCell(r, 0, 1, dtNumeric, 20, 2); }, false},
      {"numeric decimals", [](TReport &r) { SetDataCell(r, 0, 1, dtNumeric, 12, 4); }, false},
      {"date width", [](TReport &r) { SetDataCell(r, 1, 0, dtDate, 10); }, false},
      {"numeric to integer", [](TReport &r) { SetDataCell(r, 0, 1, dtInteger, 12); }, true},
      {"text width", [](TReport &r) { SetDataCell(r, 0, 0, dtChar, 11); }, true},
      {"cell moved",
       [](TReport &r) {
         // A1 turns into a label and B2 takes over its type and width, so the lines differ in the
         // cell name and nothing else.
         SetLabel(r, 0, 0, "");
         SetDataCell(r, 1, 1, dtChar, 10);
       },
       true},
      {"report name", [](TReport &r) { r.Name = "GDZC2"; }, true},
      {"kind", [](TReport &r) { r.Kind = rkPlanar; }, true},
      {"cell listing order", [](TReport &r) { std::swap(r.DataCells[0], r.DataCells[2]); }, false},
  };
  for (const Case &c : cases) {
    HashFixture f;
    c.change(f.report);
    // AfterLoad builds DataCells anew, which would undo the swap and leave this case testing
    // nothing.
    if (std::string(c.what) != "cell listing order")
      f.report.AfterLoad();
    EXPECT_EQ(f.report.StructureHash() != base, c.changes) << c.what;
  }
}

// The two hashes get the same reports in opposite order and in different case. Equal results show
// that the lines are sorted and the names brought to one case before hashing.
TEST(ReportStructureHash, TaskHashIgnoresTheCaseOfReportNames) {
  TTaskStructureHash upper, lower;
  upper.AddReport("GDZC", "basic", "h1");
  upper.AddReport("MX", "planar", "h2");
  lower.AddReport("mx", "planar", "h2");
  lower.AddReport("gdzc", "basic", "h1");
  EXPECT_EQ(upper.GetHash(), lower.GetHash());
  // One line "GDZC<TAB>basic<TAB>h1" with CR LF.
  TTaskStructureHash one;
  one.AddReport("gdzc", "basic", "h1");
  EXPECT_EQ(one.GetHash(), "cdb56ce3ba6d2b4e8ffe71f9668fb5c3");
  // Drops the line added above, so one object can be used for a new hash.
  one.Reset();
  EXPECT_EQ(one.GetHash(), "d41d8cd98f00b204e9800998ecf8427e"); // nothing at all
}

TEST(ReportStructureHash, CellLinesTakeTheGivenWidthOfLettersOtherThanDateMemoOleAndNumbers) {
  // One line "L1<TAB>L<TAB>5" with CR LF; the report itself adds logical
  // cells 8 wide.
  TReportStructureHash hash;
  hash.AddCell("L1", 'L', 0, 5);
  EXPECT_EQ(hash.GetHash(), "ad801010db3fe8bab867cf63c1aa7ec8");
  HashFixture f;
  const std::string base = f.report.StructureHash();
  // Widths 3 and 1 hash alike, because the width of a logical cell is replaced before it gets to
  // the hash. The difference from the base comes from the type, as A1 was a text cell there.
  SetDataCell(f.report, 0, 0, dtLogical, 3);
  f.report.AfterLoad();
  const std::string logical3 = f.report.StructureHash();
  SetDataCell(f.report, 0, 0, dtLogical, 1);
  f.report.AfterLoad();
  EXPECT_EQ(f.report.StructureHash(), logical3);
  EXPECT_NE(logical3, base);
}

// A kind without a type name, such as rkMultiDim, gives empty text, and so does an unknown code
// like 9; neither raises.
TEST(ReportConstants, KindsGiveTheTypeNamesOfTheirStoredCodes) {
  LinksFakeTask task;
  TReport report(&task);
  report.Name = "R";
  struct Case {
    std::uint8_t kind;
    const char *name;
  } cases[] = {{rkFixed, "basic"},
               {rkPlanar, "planar"},
               {rkFormatCalc, "RPType_FormatCal"},
               {rkList, "RpType_QueryList"},
               {rkHoriList, "RpType_HoriList"},
               {rkFloatCalc, "RpType_FloatFormatCal"},
               {rkView, "RpType_View"},
               {rkMultiDim, ""}};
  for (const Case &c : cases) {
    report.Kind = c.kind;
    EXPECT_EQ(ReportTypeText(report), c.name) << int(c.kind);
  }
  report.Kind = rkFixed;
  report.StoredKindCode = 3; // a fixed table keeps the code it was read with
  EXPECT_EQ(ReportTypeText(report), "RPType_Cal");
  // The unit-list name is looked at before the kind and the stored code, which are still set from
  // the lines above, and without regard to case.
  report.Name = "units"; // the unit-list report, whatever its kind
  EXPECT_EQ(ReportTypeText(report), "xxb");
  EXPECT_EQ(ReportTypeName(3), "RPType_Cal");
  EXPECT_EQ(ReportTypeName(9), "");
}

// GDZC (fixed, a blank label at B2 may carry a link), MX (variable-length,
// data row 1 and a total row 2, aux key A2), FIX (fixed).
struct LinkFixture {
  LinksFakeTask task;
  // The task is declared before the reports because they keep its address; it is made first and
  // destroyed last.
  TReport report{&task}, planar{&task}, fixed{&task};
  LinkFixture() {
    report.Name = "GDZC";
    report.SetGridSize(2, 2);
    SetLabel(report, 1, 1, "");
    planar.Name = "MX";
    planar.Kind = rkPlanar;
    // Three rows: the label row, the data row and the total row. The tests later shrink this grid
    // to take the total row away.
    planar.SetGridSize(3, 1);
    SetLabel(planar, 0, 0, "名称");
    planar.AuxKeyCells = "A2";
    fixed.Name = "FIX";
    // The map points at the reports inside this fixture, so the fixture must stay in place; a copy
    // would still point at the reports of the first one.
    for (TReport *r : {&report, &planar, &fixed})
      task.Reports[r->Name] = r;
  }
  TMainCell &Label() { return *report.CellAt(1, 1)->MainCell(); }
};

// The name ends at the first blank, so " MX" gives an empty name. It keeps the case typed, and
// "mx" is still linked because the task looks it up in upper case. FIX is found but is a fixed
// table, which cannot be linked.
TEST(ReportLinks, LinkTextNamesTheLinkedReportByItsFirstWord) {
  LinkFixture f;
  TlinkInfor link(&f.Label());
  struct Case {
    const char *text;
    const char *name;
    bool linked;
  } cases[] = {{"MX 明细", "MX", true}, {"mx", "mx", true}, {"FIX 1", "FIX", false},
               {"NONE", "NONE", false}, {" MX", "", false}, {"", "", false}};
  for (const Case &c : cases) {
    link.LinkedRecNo = 3;
    link.SetLinkText(c.text);
    EXPECT_EQ(link.LinkText(), c.text);
    EXPECT_EQ(link.LinkedReportName, c.name) << c.text;
    EXPECT_EQ(link.IsLinked(), c.linked) << c.text;
    EXPECT_EQ(link.LinkedRecNo, 7) << "refreshed after starting again at 1";
  }
  // Six cases and six refreshes: a text that names no report is refreshed too.
  EXPECT_EQ(f.task.Refreshes, 6);

  link.SetLinkText("MX");
  // IsLinked looks at the label's text when it is called, so changing the text switches the link
  // off and on without setting the link again. Blanks count as no text.
  f.Label().Text = "固定资产";
  EXPECT_FALSE(link.IsLinked()) << "a label with its own text shows the text";
  f.Label().Text = " ";
  EXPECT_TRUE(link.IsLinked());
}

// Each question needs both a wish in the link and something in the linked report: NeedHj with a
// total row, SortByKeyCell with an aux key. NeedHj starts out true, so the test sets just the
// other one at first.
TEST(ReportLinks, TotalRowAndKeyOrderNeedTheLinkedReportToHaveThem) {
  LinkFixture f;
  TlinkInfor link(&f.Label());
  link.SetLinkText("MX");
  link.SortByKeyCell = true;
  EXPECT_TRUE(link.IsPlanarLink());
  EXPECT_TRUE(link.IsIndexedLink());
  link.NeedHj = false;
  link.SortByKeyCell = false;
  EXPECT_FALSE(link.IsPlanarLink());
  EXPECT_FALSE(link.IsIndexedLink());

  // Both wishes are on again, so the false results below must come from the linked report, which
  // has lost its key and its total row.
  link.NeedHj = true;
  link.SortByKeyCell = true;
  f.planar.AuxKeyCells = " ";
  f.planar.SetGridSize(1, 1); // only the data row: no total row
  EXPECT_FALSE(link.IsPlanarLink());
  EXPECT_FALSE(link.IsIndexedLink());
  // No report of this name exists; the answer is then false and not an error.
  link.SetLinkText("NONE");
  EXPECT_FALSE(link.IsPlanarLink());
}

TEST(ReportLinks, PropertyKeysAreReadAndWrittenOnlyForCellsThatCanCarryALink) {
  LinkFixture f;
  TMainCell &label = f.Label();
  label.Props = "LinkedPlanar=MX 明细;LinkedPlanar_NeedHj=FALSE;"
                "LinkedPlanar_SortByKeyCell=yes;LinkedPlanar_PrintRowcount=12";
  label.ReadProperties();
  ASSERT_TRUE(label.Link);
  EXPECT_EQ(label.Link->LinkedReportName, "MX");
  EXPECT_FALSE(label.Link->NeedHj);
  EXPECT_FALSE(label.Link->SortByKeyCell) << "neither true nor false keeps the default";
  EXPECT_EQ(label.Link->PrintRowCount, 12);
  EXPECT_TRUE(IsLinkCell(label));

  // A negative number, a text that is no number and an empty value all end as 0 rows.
  struct RowsCase {
    const char *value;
    int rows;
  } rowsCases[] = {{"5", 5}, {"0", 0}, {"-3", 0}, {"abc", 0}, {"", 0}};
  for (const RowsCase &c : rowsCases) {
    label.Props = std::string("LinkedPlanar_PrintRowcount=") + c.value;
    // Reading starts from the defaults, so keys missing from the text do not keep earlier values:
    // NeedHj was false after the first text and is true here, and the link text is empty.
    label.ReadProperties();
    EXPECT_EQ(label.Link->PrintRowCount, c.rows) << c.value;
    EXPECT_TRUE(label.Link->NeedHj);
    EXPECT_EQ(label.Link->LinkText(), "");
  }

  // A key that has nothing to do with links, put in to show that writing keeps it.
  label.Props = "Other=1";
  label.ReadProperties();
  label.Link->SetLinkText("MX");
  label.Link->SortByKeyCell = true;
  label.Link->PrintRowCount = 4;
  label.WriteProperties();
  EXPECT_EQ(GetKeyValue(label.Props.str(), "Other"), "1");
  EXPECT_EQ(GetKeyValue(label.Props.str(), LinkNeedHjKey), "true");
  EXPECT_EQ(GetKeyValue(label.Props.str(), LinkSortByKeyCellKey), "true");
  EXPECT_EQ(GetKeyValue(label.Props.str(), LinkPrintRowCountKey), "4");
  EXPECT_EQ(GetKeyValue(label.Props.str(), LinkTextKey), "MX");
  // The equals sign belongs to the search, because the other link keys begin with "LinkedPlanar"
  // too and would be found in its place.
  EXPECT_LT(label.Props.str().find(LinkNeedHjKey), label.Props.str().find("LinkedPlanar="));

  // A label with text, a data cell and a cell of the unit-list report keep
  // no link keys and ignore stored ones; a data cell gets no link at all.
  TMainCell &data = *f.report.CellAt(0, 0)->MainCell();
  f.report.CellAt(0, 1)->MainCell()->Kind = ckText;
  f.report.CellAt(0, 1)->MainCell()->Text = "项目";
  for (TMainCell *cell : {&data, f.report.CellAt(0, 1)->MainCell()}) {
    cell->Props = "LinkedPlanar=MX;LinkedPlanar_PrintRowcount=9";
    cell->ReadProperties();
    ASSERT_EQ(cell->Link != nullptr, cell->IsLabel());
    if (cell->Link) {
      EXPECT_EQ(cell->Link->LinkText(), "");
      EXPECT_EQ(cell->Link->PrintRowCount, 0);
    }
    // Emptied so that a link key found afterwards can come only from WriteProperties.
    cell->Props.clear();
    cell->WriteProperties();
    EXPECT_EQ(cell->Props.str().find("LinkedPlanar"), std::string::npos) << cell->Props.str();
  }
  // The label is still blank and its link still names MX, so the report's new name is what keeps
  // the keys from being written.
  f.report.Name = "UNITS";
  label.Props.clear();
  label.WriteProperties();
  EXPECT_EQ(label.Props.str().find("LinkedPlanar"), std::string::npos);
}

// C1 must come before A2; going column by column would turn them round. B2 is left out because FIX
// is a fixed table, although its property text has the same form.
TEST(ReportLinks, LinkCellsAreListedRowByRow) {
  LinkFixture f;
  f.report.SetGridSize(2, 3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      SetLabel(f.report, r, c, "");
  f.report.CellAt(0, 2)->MainCell()->Props = "LinkedPlanar=MX";
  f.report.CellAt(1, 0)->MainCell()->Props = "LinkedPlanar=MX";
  f.report.CellAt(1, 1)->MainCell()->Props = "LinkedPlanar=FIX";
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      f.report.CellAt(r, c)->MainCell()->ReadProperties();
  std::vector<TMainCell *> cells;
  LinkCellsOf(f.report, cells);
  EXPECT_EQ(cells, (std::vector<TMainCell *>{f.report.CellAt(0, 2)->MainCell(),
                                             f.report.CellAt(1, 0)->MainCell()}));
}

} // namespace
} // namespace taskmodel
