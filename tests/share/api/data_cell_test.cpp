/*
 * Tests how a data cell turns typed text into a stored value, checks it, shows it and keeps its
 * settings in property text. Fakes stand in for the surroundings: the cell reaches its owner, the
 * owner hands out the report, and the report looks up code groups. ParseInput normalises what was
 * typed, IsValidValue checks the stored form, SetInput stores or throws, and FormatValue makes the
 * shown text. Tables of cell cases build a new Fixture per row, so counters and values start
 * fresh.
 */
#include "taskmodel/cells/data_cell.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace taskmodel {
namespace {

// Holds three codes, of which 02 is a total and not a leaf. IsLeafCode also answers true for codes
// that do not exist, so the unknown code 03 has to be caught by HasCode.
class FakeCodeGroup : public ICellCodeGroup {
public:
  std::set<std::string> Codes{"01", "02", "0201"};
  std::string CodeOfInput(std::string_view input, int, int) const override {
    // Captions "一" and "二" stand for the codes 01 and 02.
    if (input == "一")
      return "01";
    if (input == "二")
      return "02";
    return std::string(input);
  }
  bool HasCode(std::string_view code) const override { return Codes.count(std::string(code)); }
  bool IsLeafCode(std::string_view code) const override { return code != "02"; }
  bool IsTotalCode(std::string_view code) const override { return code == "02"; }
  bool AcceptsAnyCode() const override { return false; }
  std::string Caption(std::string_view code, int) const override {
    return code == "01" ? "一" : code == "02" ? "~二" : "";
  }
};

class FakeReport : public IDataCellReport {
public:
  int Kind = 0;
  bool Balancing = false;
  bool QueryMode = false;
  bool UnitReport = false;
  std::string Bbq;
  std::string DataSet = "main";
  FakeCodeGroup Codes;
  int ChangedCount = 0;
  int CellChangedCount = 0;
  int ModifiedCount = 0;
  std::set<std::string> RejectedConditions;

  int ReportKind() const override { return Kind; }
  bool IsBalancing() const override { return Balancing; }
  bool IsQueryInputMode() const override { return QueryMode; }
  bool IsUnitReport() const override { return UnitReport; }
  bool BalanceStateOn() const override { return Balancing; }
  // With no decimals reserved, 4.567 shows as 5 while balancing, although that cell has two
  // decimals.
  int ReservedDec() const override { return 0; }
  std::string CurrentBbq() const override { return Bbq; }
  std::string DataSetName() const override { return DataSet; }
  std::string UnitNameCell() const override { return "B2"; }
  // HY is the one name with a group; any other name gives null, which the MISSING case relies on.
  const ICellCodeGroup *CodeGroup(std::string_view name) const override {
    return name == "HY" ? &Codes : nullptr;
  }
  void ValuesChanged() override { ++ChangedCount; }
  void NotifyCellModified(TDataCell &) override { ++ModifiedCount; }
  void CellChanged(TDataCell &) override { ++CellChangedCount; }
  bool CompilesAsCondition(std::string_view condition) override {
    return !RejectedConditions.count(std::string(condition));
  }
};

class FakeOwner : public IDataCellOwner {
public:
  explicit FakeOwner(FakeReport *report) : Report(report) {}
  FakeReport *Report;
  std::string Name = "C5";
  std::string Props;
  IDataCellReport *CellReport() const override { return Report; }
  std::string CellName() const override { return Name; }
  std::string FullName() const override { return "R1->" + Name; }
  const std::string &PropertyText() const override { return Props; }
  // Reading and editing share one string, so a stored value or setting is seen by the next read.
  std::string &EditPropertyText() override { return Props; }
};

struct Fixture {
  // The order matters: owner takes the address of report and cell the address of owner, and
  // members are built in the order declared. In a copied Fixture, owner would still point at the
  // first report.
  FakeReport report;
  FakeOwner owner{&report};
  TDataCell cell{&owner};
  Fixture(std::uint8_t type, int len, int dec = 0) {
    cell.DataType = type;
    cell.Len = len;
    cell.Dec = static_cast<std::uint8_t>(dec);
  }
};

TEST(DataCellParseInput, NormalisesAndChecksByType) {
  // The normalised text is checked for refused input too: 12345 is too wide for 4 but still comes
  // back, while 1e5 leaves nothing. Missing date parts become 01, so 202415 turns into 20241501
  // and fails on month 15. A Chinese character takes two units of Len, so 4 keeps two characters
  // and 3 keeps one, never half of the second.
  struct Case {
    std::uint8_t type;
    int len, dec;
    const char *input;
    bool accepted;
    const char *normalised;
  } cases[] = {
      {dtNumeric, 10, 2, "1,234.567", true, "1234.57"},
      {dtNumeric, 10, 2, "12345678.12", true, "12345678.12"}, // fits the parse, not the check
      {dtNumeric, 10, 2, "1e5", false, ""},
      {dtNumeric, 4, 0, "12345", false, "12345"},
      {dtNumeric, 10, 2, "-0.004", true, "0.00"},
      {dtInteger, 10, 0, "12.7", true, "13"},
      {dtInteger, 10, 0, "abc", false, ""},
      {dtLogical, 1, 0, "√", true, "T"},
      {dtLogical, 1, 0, "否", true, "F"},
      {dtLogical, 1, 0, "yes", true, "T"},
      {dtLogical, 1, 0, "T", true, "T"},
      {dtLogical, 1, 0, "maybe", false, "maybe"},
      {dtDate, 8, 0, "2024-1-5", true, "20240105"},
      {dtDate, 8, 0, "2024-01-05", true, "20240105"},
      {dtDate, 8, 0, "2024年1月5日", true, "20240105"},
      {dtDate, 8, 0, "2024/12/31", true, "20241231"},
      {dtDate, 8, 0, "20240105", true, "20240105"},
      {dtDate, 8, 0, "2024", true, "20240101"},
      {dtDate, 8, 0, "2023-2-29", false, "20230229"},
      {dtDate, 8, 0, "2024-13-1", false, "20241301"},
      {dtDate, 8, 0, "202415", false, "20241501"},
      {dtChar, 4, 0, "中文字", true, "中文"},
      {dtChar, 3, 0, "中文", true, "中"},
      {dtMemo, 0, 0, "any text", true, "any text"},
      {dtNumeric, 10, 2, "", true, ""},
      {dtNumeric, 10, 2, "#Err", true, ""},
      {dtDate, 8, 0, "#越界", true, ""},
  };
  for (const Case &c : cases) {
    Fixture f(c.type, c.len, c.dec);
    std::string normalised;
    EXPECT_EQ(f.cell.ParseInput(c.input, normalised), c.accepted) << c.input;
    EXPECT_EQ(normalised, c.normalised) << c.input;
  }
}

TEST(DataCellIsValidValue, AppliesWidthDecimalsAndCalendar) {
  // The decimal point counts toward Len: 1234567.12 is exactly 10 characters wide and passes,
  // 12345678.12 is 11 and fails. Stored forms are expected here, so T passes and the sign √ does
  // not.
  struct Case {
    std::uint8_t type;
    int len, dec;
    const char *text;
    bool valid;
  } cases[] = {
      {dtNumeric, 10, 2, "1234567.12", true}, {dtNumeric, 10, 2, "12345678.12", false},
      {dtNumeric, 10, 2, "1.123", false},     {dtNumeric, 10, 0, "1234567890", true},
      {dtNumeric, 10, 0, "1.5", false},       {dtInteger, 10, 0, "13", true},
      {dtInteger, 10, 0, "1.5", false},       {dtLogical, 1, 0, "T", true},
      {dtLogical, 1, 0, "√", false},          {dtDate, 8, 0, "20240229", true},
      {dtDate, 8, 0, "20230229", false},      {dtDate, 8, 0, "2024010A", false},
      {dtChar, 4, 0, "abcd", true},           {dtChar, 4, 0, "abcde", false},
  };
  for (const Case &c : cases) {
    Fixture f(c.type, c.len, c.dec);
    EXPECT_EQ(f.cell.IsValidValue(c.text), c.valid) << c.text;
  }
  Fixture balancing(dtInteger, 10);
  balancing.report.Balancing = true;
  EXPECT_TRUE(balancing.cell.IsValidValue("1.5")); // balancing takes any number
}

TEST(DataCellFormat, ShowsTheValueByType) {
  // A LogicFormat of 7 shows F just as format 0 does. Rounding comes before grouping, so 999.5
  // becomes 1000 and then 1,000. Commas already in a value are dropped first, so 1,234.5 without
  // Havesprt shows as 1234.50.
  struct Case {
    std::uint8_t type;
    int dec, logic, date;
    bool commas;
    const char *value;
    const char *shown;
  } cases[] = {
      {dtLogical, 0, 3, 0, false, "T", "√"},
      {dtLogical, 0, 0, 0, false, "F", "否"},
      {dtLogical, 0, 7, 0, false, "F", "否"},
      {dtDate, 0, 0, 0, false, "20240105", "2024年01月05日"},
      {dtDate, 0, 0, 3, false, "20240105", "2024-01-05"},
      {dtDate, 0, 0, 9, false, "20240105", "01-05-2024"},
      {dtNumeric, 2, 0, 0, true, "-1234567.5", "-1,234,567.50"},
      {dtNumeric, 2, 0, 0, false, "1,234.5", "1234.50"},
      {dtInteger, 0, 0, 0, true, "999.5", "1,000"},
      {dtChar, 0, 0, 0, false, "", ""},
  };
  for (const Case &c : cases) {
    Fixture f(c.type, 20, c.dec);
    f.cell.LogicFormat = static_cast<std::uint8_t>(c.logic);
    f.cell.DateFormat = static_cast<std::uint8_t>(c.date);
    f.cell.Havesprt = c.commas;
    EXPECT_EQ(f.cell.FormatValue(c.value), c.shown) << c.value;
  }
  Fixture affixed(dtNumeric, 10, 1);
  affixed.cell.EditExtras().Prefix = "约";
  affixed.cell.EditExtras().Suffix = "元";
  EXPECT_EQ(affixed.cell.FormatValue("3"), "约3.0元");
  // An empty value gets no prefix or suffix; otherwise a blank cell would show 约元.
  EXPECT_EQ(affixed.cell.FormatValue(""), "");
}

TEST(DataCellSetValue, MarksShowTheirTextAndLeaveNoValue) {
  Fixture f(dtNumeric, 10, 2);
  f.cell.SetValue("\x03");
  EXPECT_EQ(f.cell.DisplayedText, "#Err");
  EXPECT_EQ(f.cell.ValueText, "");
  EXPECT_EQ(f.report.ChangedCount, 0); // nothing was there to change

  f.cell.SetValue("5");
  EXPECT_EQ(f.cell.DisplayedText, "5.00");
  EXPECT_EQ(f.report.ChangedCount, 1);
  // Storing the same value again is no change, so the report is not told a second time.
  f.cell.SetValue("5");
  EXPECT_EQ(f.report.ChangedCount, 1);

  f.cell.SetValue("\x02");
  EXPECT_EQ(f.cell.DisplayedText, "#越界");
  EXPECT_EQ(f.cell.ValueText, "");
  EXPECT_EQ(f.report.ChangedCount, 2);
}

TEST(DataCellSetValue, ReportsWithoutTableKeepTheValueInThePropertyText) {
  Fixture f(dtNumeric, 10, 0);
  f.report.Kind = 2;
  f.report.Bbq = "202401--";
  // The value is written twice, under Value and under the key named by Bbq.
  f.cell.SetValue("42");
  EXPECT_EQ(f.owner.Props, "Value=42;202401--=42");
  // With Bbq set, reading takes the entry under that key, so 7 is found without any Value entry; a
  // mark stored there reads as empty.
  f.owner.Props = "202401--=7";
  EXPECT_EQ(f.cell.Value(), "7");
  f.owner.Props = "202401--=\x03";
  EXPECT_EQ(f.cell.Value(), "");
  f.report.Bbq.clear();
  f.owner.Props = "Value=9";
  EXPECT_EQ(f.cell.SheetText(), "9");
  f.cell.ClearValue();
  EXPECT_EQ(f.cell.Value(), "");
}

TEST(DataCellSetInput, RefusesInvalidValuesWithTheUsersMessage) {
  // Unlike ParseInput, SetInput does not translate: 2024-1-5 passes the parse test but is refused
  // here. The message depends on the type and the fault, so a text that is too long gets its own
  // wording.
  struct Case {
    std::uint8_t type;
    int len, dec;
    const char *input;
    const char *message;
  } cases[] = {
      {dtNumeric, 10, 2, "12345678.12", InvalidNumberText},
      {dtInteger, 10, 0, "x", InvalidNumberText},
      {dtChar, 2, 0, "abc", ValueTooLongText},
      {dtLogical, 1, 0, "是", InvalidValueText},
      {dtDate, 8, 0, "2024-1-5", InvalidValueText}, // SetInput takes stored forms only
  };
  for (const Case &c : cases) {
    Fixture f(c.type, c.len, c.dec);
    f.cell.SetValue("");
    try {
      f.cell.SetInput(c.input);
      // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // rows still run.
      ADD_FAILURE() << c.input << " accepted";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.input;
    }
    EXPECT_EQ(f.cell.ValueText, "");
    EXPECT_EQ(f.report.CellChangedCount, 0);
  }
}

TEST(DataCellSetInput, StoresRoundedValuesAndTellsTheReport) {
  Fixture f(dtNumeric, 10, 2);
  f.cell.SetInput("3.1");
  EXPECT_EQ(f.cell.ValueText, "3.10");
  EXPECT_EQ(f.report.ModifiedCount, 1);
  EXPECT_EQ(f.report.CellChangedCount, 1);

  f.report.Balancing = true;
  f.cell.SetInput("4.567");
  EXPECT_EQ(f.cell.Extras().AdjustValue, "4.567"); // balancing keeps the adjustment apart
  EXPECT_EQ(f.cell.ValueText, "3.10");
  EXPECT_EQ(f.report.CellChangedCount, 1);
  EXPECT_EQ(f.cell.SheetText(), "5"); // reserved decimals while balancing
}

TEST(DataCellCodes, TranslatesAndChecksCodesOfTheGroup) {
  Fixture f(dtChar, 20);
  f.cell.CodeBound = true;
  f.cell.CodeName = "HY";
  std::string normalised;
  EXPECT_TRUE(f.cell.ParseInput("一", normalised));
  EXPECT_EQ(normalised, "01");
  EXPECT_FALSE(f.cell.ParseInput("03", normalised));

  f.cell.CellEdit = std::make_unique<TCellEditInfo>();
  f.cell.CellEdit->InputMode = imCheckBoxes;
  // With check boxes the input is a comma list, and each part is translated on its own.
  EXPECT_TRUE(f.cell.ParseInput("一,二", normalised));
  EXPECT_EQ(normalised, "01,02");
  std::string message;
  EXPECT_FALSE(f.cell.IsValidValue("01,03", message));
  EXPECT_EQ(message, InvalidCodeText);
  f.cell.OnlyAcceptLeaf = true;
  // 02 exists but is no leaf. The next value is judged by 0201 alone, the text before its first
  // blank.
  EXPECT_FALSE(f.cell.IsValidValue("02"));
  EXPECT_TRUE(f.cell.IsValidValue("0201 trailing words"));

  f.cell.CodeDisplayFormat = 4;
  // Format 4 gives code(caption) for each part, and the ~ of the caption moves in front of the
  // code.
  EXPECT_EQ(f.cell.FormatValue("01,02"), "01(一),~02(二)");

  f.cell.CodeName = "MISSING"; // no group: the text up to its first blank
  EXPECT_TRUE(f.cell.ParseInput("77 seventy", normalised));
  EXPECT_EQ(normalised, "77");
}

TEST(DataCellCodes, DisplayFormatsComposeCodeAndCaption) {
  const char *expected[] = {"A", "甲", "A 甲", "甲 A", "A(甲)", "甲(A)", "甲(A)"};
  for (int format = 0; format < 7; ++format)
    EXPECT_EQ(FormatCodeDisplay("A", "甲", format), expected[format]) << format;
  // Format 1 shows the caption alone, so without one the code has to stand in, or the cell would
  // look empty.
  EXPECT_EQ(FormatCodeDisplay("A", "", 1), "A");
  EXPECT_EQ(FormatCodeDisplay("A", "~甲", 2), "~A 甲");
}

TEST(CellQueryCondition, TypedValuesBecomeLiteralsInFixedTemplates) {
  // An empty condition means the input was refused. Brackets choose the operators, so [1,5) gives
  // >=1 and <5, and ~ drops a bound, so (1,~) keeps only >1. Missing date parts become 00, which
  // turns 2004 into 2004-00-00. Plain text of type C is wrapped in * on both sides; a typed
  // wildcard keeps the pattern as it is, and a leading = or surrounding quotes ask for an exact
  // match.
  struct Case {
    char type;
    const char *input;
    const char *condition;
  } cases[] = {
      {'N', "100", "R->A1 = 100"},
      {'N', ">=100", "R->A1>=100"},
      {'N', "=5", "R->A1 = 5"},
      {'N', "<>5", "R->A1<>5"},
      {'N', "[1,5)", "((R->A1>=1)&(R->A1<5))"},
      {'N', "(1,~)", "((R->A1>1))"},
      {'I', "1.5", ""},
      {'I', "7", "R->A1 = 7"},
      {'L', "t", "R->A1=TRUE"},
      {'L', "x", ""},
      {'D', "2004", "R->A1=strtodate(\"2004-00-00\")"},
      {'D', ">=20040101", "R->A1>=strtodate(\"2004-01-01\")"},
      {'D', ">=2004-1-5", "R->A1>=strtodate(\"2004-01-05\")"},
      {'D', "<", ""},
      {'C', "abc", "WildMatch(R->A1,\"*abc*\")"},
      {'C', "=abc", "R->A1=\"abc\""},
      {'C', "\"ab*\"", "R->A1=\"ab*\""},
      {'C', "a?c", "WildMatch(R->A1,\"a?c\")"},
      {'C', "a=b", "R->A1=\"a=b\""},
      {'M', "x", ""},
      {'C', "NULL", "blank(R->A1)"},
      // Typed text never leaves its literal.
      {'C', "=x\"+R->B1+\"", ""},
      {'C', "abc\")|(1=1", ""},
      {'C', "B1", "WildMatch(R->A1,\"*B1*\")"},
      {'N', ">=1|R->B1>0", ""},
      {'N', "1)|(1", ""},
      {'N', "=>5", ""},
      {'D', "=2004\")|(\"1", ""},
      {'N', "[a,5]", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BuildCellQueryCondition("R->A1", c.input, c.type), c.condition) << c.input;
}

TEST(DataCellSetInput, QueryModeKeepsConditionsOrRefusesThem) {
  Fixture f(dtNumeric, 10, 2);
  f.report.QueryMode = true;
  f.cell.SetInput(" >5 ");
  EXPECT_EQ(f.cell.Extras().QueryText, ">5");
  EXPECT_EQ(f.cell.Extras().QueryCondition, "R1->C5>5");
  EXPECT_EQ(f.cell.ValueText, "");

  try {
    f.cell.SetInput("5 or 1");
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, InvalidQueryText);
  }
  EXPECT_EQ(f.cell.Extras().QueryText, ">5");

  f.report.RejectedConditions.insert("R1->C5 = 6");
  EXPECT_THROW(f.cell.SetInput("6"), rtl::Exception);

  f.cell.SetInput("");
  EXPECT_EQ(f.cell.Extras().QueryCondition, "");

  f.report.UnitReport = true; // the unit list uses plain names
  f.owner.Name = "B2";
  // The condition now uses CellName, so it starts with B2 and not with R1->B2.
  f.cell.SetInput("1");
  EXPECT_EQ(f.cell.Extras().QueryCondition, "B2 = 1");
}

TEST(DataCellProperties, KeysWrittenAreReadBack) {
  Fixture f(dtChar, 300);
  f.cell.IsMultiExp = true;
  // The semicolon also separates properties and \x01 is a control character, so both must survive
  // being written to text and read back.
  f.cell.EditExtras().MultiExpZz = "a;b";
  f.cell.EditExtras().MultiExpHz = "C\x01x";
  f.cell.autoGetPre = false;
  f.cell.IsOrderCell = true;
  f.cell.CellEdit = std::make_unique<TCellEditInfo>();
  f.cell.CellEdit->InputMode = imRadioButtons;
  f.cell.CellEdit->ButtonArrange = {2, 3};
  f.cell.CellEdit->OnlyShowChecked = true;
  f.owner.Props = "Other=kept";
  f.cell.StoreProperties();

  Fixture g(dtChar, 10);
  // The property text is all that passes from f to g; g starts with Len 10, so 300 can come only
  // from there.
  g.owner.Props = f.owner.Props;
  g.cell.ApplyProperties();
  EXPECT_TRUE(g.cell.IsMultiExp);
  EXPECT_EQ(g.cell.Extras().MultiExpZz, "a;b");
  EXPECT_EQ(g.cell.Extras().MultiExpHz, "C\x01x");
  EXPECT_EQ(g.cell.Len, 300);
  EXPECT_FALSE(g.cell.autoGetPre);
  EXPECT_TRUE(g.cell.IsOrderCell);
  ASSERT_TRUE(g.cell.CellEdit);
  EXPECT_EQ(*g.cell.CellEdit, *f.cell.CellEdit);
  EXPECT_EQ(g.owner.Props.substr(0, 11), "Other=kept;");

  Fixture n(dtNumeric, 10, 2);
  n.cell.swoption = 0;
  n.cell.EditExtras().dataRange = "@>0";
  n.cell.StoreProperties();
  Fixture m(dtNumeric, 10, 2);
  m.owner.Props = n.owner.Props;
  m.cell.ApplyProperties();
  EXPECT_EQ(m.cell.swoption, 0);
  EXPECT_EQ(m.cell.Extras().dataRange, "@>0");
  // In dataRange @ stands for the cell, and RangeText puts FullName in its place.
  EXPECT_EQ(m.cell.RangeText(), "R1->C5>0");
}

TEST(TCellEditInfo, ReadsModeNamesAndNumbers) {
  // One object takes all three texts, so each call must replace the mode left by the one before:
  // abc gives imDropDown, not the earlier imDropDownCheck.
  TCellEditInfo info;
  info.FromText("input.mode=单选框输入\r\ninput.box.button.arrange=1,4\r\n");
  EXPECT_EQ(info.InputMode, imRadioButtons);
  EXPECT_EQ(info.ButtonArrange, (std::vector<std::uint8_t>{1, 4}));
  info.FromText("input.mode=3");
  EXPECT_EQ(info.InputMode, imDropDownCheck);
  info.FromText("input.mode=abc");
  EXPECT_EQ(info.InputMode, imDropDown);
}

TEST(DataCell, SelfFormulaIsTheCompiledCallOfSelf) {
  Fixture f(dtNumeric, 10);
  // The literal is split because a hex escape takes every hex digit that follows: \x01 directly
  // before 79 would be read as one longer escape.
  f.cell.FormulaHz = std::string("*\x01(\x01") + "79\x01)";
  EXPECT_TRUE(f.cell.IsSelfFormula());
  f.cell.FormulaHz = std::string("*\x01(\x01") + "78\x01)";
  EXPECT_FALSE(f.cell.IsSelfFormula());
}

} // namespace
} // namespace taskmodel
