// The SDMS import's options file, industry-code conversion and the grouping
// of chosen files by period, unit and tax-office letter.
#include <gtest/gtest.h>

#include "import/sdms/sdms_options.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace importtest {

namespace {

// Without mapping lines, the first two digits of a four-digit code choose a section letter put in
// front: 16 gives C, 06 gives B, 98 gives T. Codes such as 1210, 0010 and 9910 come back as they
// are, and so does a code that is not four digits, like 161 or 16A0. With mapping lines, the
// matched key is replaced by its value and the rest is kept: key 1 comes before 16, so 1610
// becomes X plus 610. A line without an equals sign is skipped, and a1 matches A123 whatever its
// case.
TEST(SdmsIndustryCodes, ConvertBySectionLetterOrMappingLines) {
  const struct {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> codes;
  } cases[] = {
      {{},
       {{"1610", "C1610"},
        {"0612", "B0612"},
        {"0110", "A0110"},
        {"9810", "T9810"},
        {"1210", "1210"},
        {"0010", "0010"},
        {"9910", "9910"},
        {"161", "161"},
        {"16A0", "16A0"}}},
      // Keys of different lengths: the first in key order that leads the code.
      {{"16=A16", "1=X"}, {{"1610", "X610"}, {"2610", "2610"}}},
      // One key length: looked up; a later line replaces an earlier one.
      {{"16=A16", " 17 = B17 ", "16=Z", "bad line", "a1=Q"},
       {{"1610", "Z10"}, {"1710", "B1710"}, {"1810", "1810"}, {"1", "1"}, {"A123", "Q23"}}},
  };
  for (const auto &c : cases) {
    import::THYDMOption option;
    option.Lines = c.lines;
    // Checked with the lines already set, so the switch alone must hold conversion back.
    EXPECT_EQ(option.Convert("1610"), "1610") << "conversion off";
    option.NeedTrans = true;
    // One option converts the whole list, so a lookup kept from an earlier code must not disturb
    // the next.
    for (const auto &[code, converted] : c.codes)
      EXPECT_EQ(option.Convert(code), converted) << code;
  }
  // Lines changed after a conversion take effect.
  import::THYDMOption option;
  option.NeedTrans = true;
  // This first call has to come before the lines change: a mapping kept from it would still answer
  // C1610 below.
  EXPECT_EQ(option.Convert("1610"), "C1610");
  option.Lines = {"16=Y"};
  EXPECT_EQ(option.Convert("1610"), "Y10");
}

TEST(SdmsOptions, SavedOptionsReadBackAndMissingKeysKeepTheirValues) {
  testsupport::TempDir dir;
  const std::string file = fs::FromNative(dir.file("sdms.ini"));
  import::TSdMsOption saved;
  saved.Hydm.NeedTrans = true;
  saved.Hydm.Cell = "C5";
  saved.Hydm.Lines = {"16=A16", "1=X"};
  saved.UnitCodeNeedTrans = true;
  saved.UnitCodeExp = "XXB->C3^ID()";
  saved.UpperCodeExp = "XXB->B9";
  saved.SumCode = "行政区划";
  saved.SumToTop = true;
  saved.DataPath = "D:\\SDMS数据";
  saved.SaveToFile(file);
  import::TSdMsOption read;
  // Set opposite to the saved value, so the false expected below can only come from the file.
  read.GenByFile = true;
  read.LoadFromFile(file);
  EXPECT_TRUE(read.Hydm.NeedTrans);
  EXPECT_EQ(read.Hydm.Cell, "C5");
  EXPECT_EQ(read.Hydm.Lines, saved.Hydm.Lines);
  EXPECT_TRUE(read.UnitCodeNeedTrans);
  EXPECT_EQ(read.UnitCodeExp, saved.UnitCodeExp);
  EXPECT_FALSE(read.GenByFile);
  EXPECT_EQ(read.UpperCodeExp, saved.UpperCodeExp);
  EXPECT_EQ(read.SumCode, saved.SumCode);
  EXPECT_TRUE(read.SumToTop);
  EXPECT_EQ(read.DataPath, saved.DataPath);

  // The file holds a single key; whatever else the option has must survive the load.
  testsupport::WriteFileBytes(dir.path() / "part.ini", "[上级代码]\r\nGenByFile=1\r\n");
  import::TSdMsOption part = saved;
  part.LoadFromFile(fs::FromNative(dir.file("part.ini")));
  EXPECT_TRUE(part.GenByFile);
  EXPECT_EQ(part.Hydm.Lines, saved.Hydm.Lines);
  EXPECT_EQ(part.UnitCodeExp, saved.UnitCodeExp);
}

TEST(SdmsFileSelection, FilesGroupByPeriodUnitAndLetter) {
  const std::vector<std::string> names = {"D:\\in\\1234G.08B", "readme.txt", "1234G.08W",
                                          "1234D.08B",         "440100.08B", "1234G.081",
                                          "1234.10D",          "440100.08W"};
  // The monthly kind drops readme.txt and 1234.10D, which leaves six files. The last character of
  // the extension is the month, so 08B and 08W are both December 2008, main and detail, and 081 is
  // January. Periods, units and letters come out as first met in the list: December before
  // January, G before D.
  const auto periods = import::CollectSdmsFiles(names, import::TSdmsPeriodKind::Monthly);
  ASSERT_EQ(periods.size(), 2u);
  EXPECT_EQ(periods[0].Period, "200812--");
  ASSERT_EQ(periods[0].Units.size(), 2u);
  const import::TSdmsUnitFiles &unit = periods[0].Units[0];
  EXPECT_EQ(unit.UnitCode, "1234");
  ASSERT_EQ(unit.Pairs.size(), 2u);
  // A short unit code is padded to six characters for the pair.
  EXPECT_EQ(unit.Pairs[0].UnitCode, "123400");
  EXPECT_EQ(unit.Pairs[0].Office, 'G');
  EXPECT_EQ(unit.Pairs[0].MainFile, "D:\\in\\1234G.08B");
  EXPECT_EQ(unit.Pairs[0].DetailFile, "1234G.08W");
  EXPECT_EQ(unit.Pairs[1].Office, 'D');
  EXPECT_EQ(unit.Pairs[1].DetailFile, "");
  EXPECT_EQ(periods[0].Units[1].Pairs[0].UnitCode, "440100");
  // The detail file is last in the list, far from its main file, and still joins the pair.
  EXPECT_EQ(periods[0].Units[1].Pairs[0].DetailFile, "440100.08W");
  EXPECT_EQ(periods[1].Period, "200801--");

  // Two files for one slot are refused, naming both.
  try {
    import::CollectSdmsFiles({"1234g.08B", "1234G.08B"}, import::TSdmsPeriodKind::Monthly);
    // Without this a call that returns normally would pass the test unnoticed.
    ADD_FAILURE() << "no refusal";
  } catch (const rtl::Exception &e) {
    // The names differ only in the case of the letter, which counts as one slot; the message gives
    // both as they were passed.
    EXPECT_NE(e.Message.find("1234g.08B与1234G.08B"), std::string::npos) << e.Message;
  }
}

} // namespace

} // namespace importtest
