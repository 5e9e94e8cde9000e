// Tax text files: kind letters, the names a submission gets, what a name
// tells of period and unit, and the text form of a submission.
#include "exchange/packages/tax_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "platform/fs/path.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {
namespace {

using namespace exchange::packages;

TEST(TaxText, KindLettersAndCodes) {
  struct Case {
    const char *title, *letters;
  } titles[] = {{"电力月报", "DB"}, {"统计月报表", "KT"},   {"五日报", "WB"},
                {"旬报", "XB"},     {"税户管理", "HG"},     {"统一发票结算", "JS"},
                {"发票销售", "FP"}, {"普通发票管理", "PG"}, {"重点税源", "ZS"},
                {"月报电", ""},     {"收支表", ""}};
  // Word order counts: 电力月报 gives DB, while 月报电, with 电 after 月报, gives an empty string, as does a
  // title of no listed kind such as 收支表.
  for (const Case &c : titles)
    EXPECT_EQ(KindLettersOfTitle(c.title), c.letters) << c.title;

  // The code packs the leading letters in upper case, one byte each with the first on top. For the
  // path below the folder is dropped and the digits end the letters, so db gives 68 * 256 + 66 =
  // 17474.
  EXPECT_EQ(KindCode(""), 0u);
  EXPECT_EQ(KindCode("k"), static_cast<std::uint32_t>('K'));
  EXPECT_EQ(KindCode("C:\\in\\db2401.txt"), 'D' * 256u + 'B');
  EXPECT_EQ(KindCode("SDZD"), ('S' << 24) + ('D' << 16) + ('Z' << 8) + 'D');
  // Four letters already fill the 32 bits, so a fifth must be ignored rather than shift the first
  // one out.
  EXPECT_EQ(KindCode("SDZDX"), KindCode("SDZD")) << "four letters at most";
}

TEST(TaxText, FileNamesGivePeriodAndUnit) {
  struct Case {
    const char *name, *bbq, *unit;
  } cases[] = {
      {"DB24011234567", "202401--", "1234567"},    {"C:\\x\\FP2312ABCDEFGH", "202312--", "ABCDEFG"},
      {"PG241234567", "2024----", "1234567"},      {"WB2401C7654321", "20240103", "7654321"},
      {"XB2401B7654321", "20240102", "7654321"},   {"XB2401D7654321", "", "7654321"},
      {"KT24011234567890", "202401--", "1234567"}, {"ZZ24011234567", "", ""},
  };
  // After the two kind letters come the year and, except for PG, the month. WB and XB add a letter
  // for the part of the month, so C becomes 03. XB has three parts, so D yields no period although
  // the unit is still read.
  for (const Case &c : cases) {
    EXPECT_EQ(BbqFromTaxFileName(c.name), c.bbq) << c.name;
    EXPECT_EQ(UserIdFromTaxFileName(c.name), c.unit) << c.name;
  }
  // With the flag set the unit runs on to all ten characters; without it the same name gave the
  // first seven.
  EXPECT_EQ(UserIdFromTaxFileName("KT24011234567890", true), "1234567890");
}

TEST(TaxText, SubmissionNamesFollowTheTaskKind) {
  struct Case {
    const char *what;
    TPackageNameFacts facts;
    const char *name;
    // Checked apart from the name, because the number of units does not settle it: both KT cases
    // cover several units, yet only the one with the last flag set is fixed.
    bool fixed;
  } cases[] = {
      {"DB, one unit", {"DB", "202401--", 1, "0001", "9000", "T"}, "DB24010001.txt", true},
      {"PG", {"PG", "2024----", 1, "0001", "9000", "T"}, "PG240001.txt", true},
      {"WB capped at F", {"WB", "20240107", 1, "0001", "9000", "T"}, "WB2401F0001.txt", true},
      {"XB", {"XB", "20240102", 1, "0001", "9000", "T"}, "XB2401B0001.txt", true},
      {"other letters", {"ZS", "202401--", 1, "0001", "9000", "T"}, "ZS2024010001.txt", true},
      {"KT, several", {"KT", "202401--", 3, "", "9000", "T"}, "KT24019000.txt", false},
      {"no letters", {"", "202401--", 1, "0001", "9000", "收支"}, "收支202401(9000).PAT", false},
      {"SDMS", {"DB", "202401--", 1, "0001", "9000", "T", true, "G"}, "DB202401(9000)G.PAT", true},
      {"statistics, several",
       {"KT", "202401--", 2, "", "9000", "T", false, "", true},
       "KT202401(9000).txt",
       true},
  };
  // One unit puts its own code in the name, several put 9000 there. For WB the day 07 would be the
  // seventh letter, G, and is held at F, the sixth.
  for (const Case &c : cases) {
    const TPackageName got = PackageFileName(c.facts);
    EXPECT_EQ(got.Name, c.name) << c.what;
    EXPECT_EQ(got.Fixed, c.fixed) << c.what;
  }
}

TEST(TaxText, TheTextFormHoldsEveryUnitsLines) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  exchange::IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  // A comma and a backslash in one value: the expected text has the value in quotes and the
  // backslash doubled.
  zb->SetValue(1, "a,\\b");
  std::vector<int> records;
  exchange::IRpReportData *info = task.GetUnitReport()->GetData();
  for (const char *code : {"0001", "0002"}) {
    ASSERT_TRUE(info->Locate(AccessPeriod1, code, "0"));
    // The record number must be taken before the next Locate moves the same report on.
    records.push_back(info->GetRecNo());
  }
  records.push_back(9999); // not reachable: passed over

  TPackage10Writer writer;
  writer.Task = &task;
  // Admit can change a unit as well as turn it down: the BType set here shows up in the expected
  // Btype line, and 0002 is left out.
  writer.Admit = [](TPackageUnit &unit, const std::string &) {
    unit.BType = "0";
    return unit.UserId != "0002";
  };
  const std::string file = fs::FromNative((session.dir.path() / "DB24010001.txt").string());
  // Three record numbers go in and one unit is written, since 0002 is turned down and 9999 cannot
  // be reached.
  EXPECT_EQ(writer.WriteText(file, records), 1);
  // Binary mode keeps each CR LF as written, so the line ends are compared too.
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}),
            "ID=0001\r\nNAME=甲厂\r\nBBQ=202401--\r\nUPID=9000\r\nBtype=0\r\n\r\n"
            "DWXX:甲厂,张三,\r\n"
            "ZB:100.5,\"a,\\\\b\",长说明：第一行,\r\n"
            "MX:纳税人甲,10,,0,\r\nMX:纳税人乙,20,,0,\r\nMX:纳税人丙,30,,0,\r\n"
            "\r\n\r\n"
            "\r\n");
}

} // namespace
} // namespace exchangetest
