// Recognising received packages by name and identifying the task, unit,
// period and structure they carry, before anything is loaded.
#include "exchange/load/package_loader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/text/wildcard.h"
#include "exchange/access/task_access.h"
#include "exchange/load/package_lines.h"
#include "exchange/load/stored_values.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "tests/exchange/access_fixture.h"
#include "tests/exchange/zlib_bytes.h"

namespace exchangetest {
namespace {

using exchange::load::TDefaultCustomLoadData;
using exchange::load::TPackageIdentity;
using exchange::load::TSombrinLoadData;

// Binary mode matters here: a text mode read could fold "\r\n" into "\n", and the tests count
// those bytes.
std::string Bytes(const std::string &file) {
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An earlier file of the same name is truncated. The stream is a temporary, so it is flushed and
// closed when the statement ends, before a loader opens the file.
void Put(const std::string &file, const std::string &bytes) {
  std::ofstream(fs::ToNative(file), std::ios::binary | std::ios::trunc) << bytes;
}

// Changes the first occurrence only. When the text isn't there the test is marked failed and the
// input comes back unchanged, since replace() at npos would throw.
std::string Replaced(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// Member order counts: task and folder are initialised from session, and file from folder. The
// folder ends in a backslash so that a bare file name can be appended to it.
struct PackageLoader : ::testing::Test {
  AccessSession session{AccessTask()};
  exchange::ITask &task = session.Access();
  std::string folder = fs::FromNative(session.dir.path().string()) + "\\";
  std::string file = folder + "A.PAT";

  // A package of every unit, as the lower level submits it; the head line
  // and the inflated body.
  std::pair<std::string, std::string> Written() {
    // The package stays on disk as A.PAT after the return, and tests read it there as well as
    // using the returned strings.
    exchange::packages::TPackage10Writer writer;
    writer.Task = &task;
    std::vector<int> records;
    exchange::IRpReportData *units = task.GetUnitReport()->GetData();
    for (const char *code : {"0001", "0002"}) {
      // Locate moves the unit data to the record of that period and code. GetRecNo then reads the
      // number of the current record, so the two calls must stay in this order.
      EXPECT_TRUE(units->Locate(AccessPeriod1, code, "0"));
      records.push_back(units->GetRecNo());
    }
    EXPECT_EQ(writer.Write(file, records), 2);
    const std::string bytes = Bytes(file);
    // "<package>" and its line end take 9 + 2 = 11 bytes, so the search from 11 finds the end of
    // the second line. Adding 2 steps over that line end to the first byte of the compressed body.
    const std::size_t body = bytes.find("\r\n", 11) + 2;
    return {bytes.substr(0, body), InflateBytes(bytes.substr(body))};
  }
};

TEST_F(PackageLoader, FilesAreRecognisedByTheirNamesAndTheTasksMask) {
  struct Case {
    const char *tag, *name;
    bool match;
  } masks[] = {
      {"KT", "KT2401123.TXT", true},      {"KT", "KT2421123.TXT", false},
      {"WB", "WB2401C7654321.TXT", true}, {"WB", "WB2401G7654321.TXT", false},
      {"XB", "XB2401B7654321.TXT", true}, {"DB", "DB24011234567.TXT", true},
      {"DB", "DB2401123456.TXT", false},  {"PG", "PG241234567.TXT", true},
      {"ZZ", "ZZANYTHING.TXT", true},     {"", "ANY.TXT", false},
  };
  // Refused names differ from an accepted one in a single place: KT2421123 has a 2 where KT2401123
  // has a 0, WB2401G7654321 a G for the C, and DB2401123456 is one digit short. The unlisted tag
  // ZZ takes any text after it.
  for (const Case &c : masks)
    EXPECT_EQ(common::MatchWildcard(exchange::load::TaxTextFileMask(c.tag), c.name), c.match)
        << c.tag << " " << c.name;

  TSombrinLoadData loader;
  TDefaultCustomLoadData plain;
  // The last extension decides, whatever its case: A.PAT and a.pat both pass, while ".pat" in a
  // folder name counts for nothing.
  struct Named {
    const char *name;
    bool sombrin, plain;
  } names[] = {{"C:\\in\\a.pat", true, true},
               {"C:\\in\\a.pab", false, false},
               {"C:\\in\\b.wdt", true, false},
               {"C:\\in\\KT2401123.TXT", false, false}, // no task: no text package
               {"C:\\in.pat\\b.cdt", false, false}};
  for (const Named &n : names) {
    EXPECT_EQ(loader.IsPackageFile(n.name), n.sombrin) << n.name;
    EXPECT_EQ(plain.IsPackageFile(n.name), n.plain) << n.name;
  }
  // The builder's task has no kind letters: its mask is "*.pat", which no
  // text file name matches.
  loader.SetTask(&task);
  EXPECT_FALSE(loader.IsPackageFile("C:\\in\\KT2401123.TXT"));
}

TEST_F(PackageLoader, AWrittenPackageNamesItsTaskUnitPeriodAndStructure) {
  // Called for the file it leaves as much as for the two strings; IdentifyFile reads that file.
  const auto [head, body] = Written();
  TSombrinLoadData loader;
  TPackageIdentity id;
  ASSERT_TRUE(loader.IdentifyFile(file, id));
  EXPECT_EQ(id.Guid, task.GetTaskGuid());
  EXPECT_EQ(id.MajorVersion, task.GetMajorVersion());
  EXPECT_EQ(id.Caption, "交换测试");
  EXPECT_EQ(id.UserId, task.GetOwnUserId());
  EXPECT_EQ(id.UserName, task.GetOwnUserName());
  EXPECT_EQ(id.Bbq, AccessPeriod1);
  // HeadLine is the second line without its line end. The equality also shows that nothing else
  // stands before the body.
  EXPECT_EQ(head, "<package>\r\n" + id.HeadLine + "\r\n");
  EXPECT_EQ(loader.Header().Format, "bin");
  // A fatal check, because two empty hashes would make the comparison of structures below pass
  // without proving anything.
  ASSERT_EQ(id.StructureHash.size(), 32u);

  // The same body stored plain gives the same structure; another field
  // count of one report another.
  const std::string plainHead = Replaced(head, "format=bin", "format=txt");
  // The empty line in front is accepted, unlike the "x" line refused in the next test. The format
  // word has to change together with the body, as it tells how the body is stored.
  Put(file, "\r\n" + plainHead + body);
  TPackageIdentity plain;
  ASSERT_TRUE(loader.IdentifyFile(file, plain));
  EXPECT_EQ(plain.StructureHash, id.StructureHash);
  EXPECT_EQ(loader.Header().Format, "txt");
  Put(file, plainHead + Replaced(body, "reportName=ZB;reportType=basic;fieldCount=3",
                                 "reportName=ZB;reportType=basic;fieldCount=4"));
  // The identity of the previous call is reused on purpose: a hash left over from it would equal
  // id's and fail the next check.
  ASSERT_TRUE(loader.IdentifyFile(file, plain));
  EXPECT_NE(plain.StructureHash, id.StructureHash);
}

TEST_F(PackageLoader, DamagedHeadsAndCutBodiesAreRefused) {
  const auto [head, body] = Written();
  const std::string zipped = ZlibBytes(body);
  // Stops just before the closing tag, so the structure never ends although its beginning is
  // sound.
  const std::string cutStructure = body.substr(0, body.find("</structure>"));
  const std::string notAPackage = "this is not a valid package.";
  // Three kinds of message are told apart: a malformed package, broken compressed data and an
  // overlong line. The long lines are 3 << 20 = 3145728 bytes against a bound of 1048576. The run
  // of 's' compresses to very little, so there it is the inflated line that is measured, not the
  // file.
  struct Case {
    const char *what;
    std::string bytes, message;
  } cases[] = {
      {"an empty file", "", notAPackage},
      {"a line before the head", "x\r\n" + head + zipped, notAPackage},
      {"another id", Replaced(head, "version 1.0", "version 2.0") + zipped, notAPackage},
      {"no head line", "<package>\r\n", notAPackage},
      {"a plain body cut in its structure",
       Replaced(head, "format=bin", "format=txt") + cutStructure, notAPackage},
      {"a zipped body cut in its structure", head + zipped.substr(0, 20),
       "数据包的压缩数据已损坏或不完整"},
      {"a structure line past the bound",
       head + ZlibBytes("<structure>\r\n" + std::string(3 << 20, 's') + "\r\n" + body),
       "数据中的一行超过了1048576字节的上限"},
      {"a head line past the bound", "<package>\r\n" + std::string(3 << 20, 'h') + "\r\n",
       "数据中的一行超过了1048576字节的上限"},
  };
  // One loader serves all the cases, so a refused file must not spoil the reading of the next.
  TSombrinLoadData loader;
  for (const Case &c : cases) {
    Put(file, c.bytes);
    TPackageIdentity id;
    try {
      loader.IdentifyFile(file, id);
      // Reached when nothing was thrown, so a plain false return counts as a failure too.
      ADD_FAILURE() << c.what;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
  }
  // The name alone passes IsPackageFile, but identifying the file must still throw. Only the
  // exception type is checked here.
  Put(folder + "B.WDT", "<package>\r\n");
  TPackageIdentity id;
  EXPECT_THROW(loader.IdentifyFile(folder + "B.WDT", id), rtl::Exception);
}

TEST_F(PackageLoader, ATextPackageBelongsToTheOwnTask) {
  TSombrinLoadData loader;
  TPackageIdentity id;
  // No such file is ever written: the identity of a text package comes from its name and the task
  // set on the loader.
  const std::string text = folder + "DB24011234567.TXT";
  // Without a task the answer is false, not an exception.
  EXPECT_FALSE(loader.IdentifyFile(text, id)) << "no own task";
  loader.SetTask(&task);
  ASSERT_TRUE(loader.IdentifyFile(text, id));
  EXPECT_EQ(id.Guid, task.GetTaskGuid());
  EXPECT_EQ(id.Caption, "交换测试");
  EXPECT_EQ(id.UserName, task.GetOwnUserName());
  // DB24011234567 divides into the tag DB, 2401 and 1234567. The last part is the user id, and
  // 2401 becomes the period "202401--".
  EXPECT_EQ(id.UserId, "1234567");
  EXPECT_EQ(id.Bbq, "202401--");
  EXPECT_TRUE(id.StructureHash.empty());
  EXPECT_EQ(loader.TargetTask(), &task);
}

// Whether a number fits its cell is told by its whole digits beside the
// room the sign, the point and the decimals leave: at the limit, one digit
// either side of it, in texts of every form a package may carry.
TEST(StoredValues, ANumberFitsItsCellUpToTheLastWholeDigit) {
  struct Case {
    char type;
    int width, decimals;
    const char *value;
    bool fits;
  } cases[] = {
      {'N', 8, 2, "1234.5", true},
      {'N', 8, 2, "12345.67", true},
      {'N', 8, 2, "99999.99", true},
      {'N', 8, 2, "123456", false},
      {'N', 8, 2, "1234567.1", false},
      {'N', 8, 2, "-1234.5", true},
      {'N', 8, 2, "-9999", true},
      {'N', 8, 2, "-12345", false},
      {'N', 8, 2, "-123456", false},
      {'N', 8, 2, "0.5", true},
      {'N', 8, 2, "-0", true},
      {'N', 8, 2, "007", true},
      {'N', 8, 2, "0012345", true},
      {'N', 8, 2, "12345.678", true},
      {'N', 8, 2, "123456.789", false},
      {'N', 8, 2, "1e3", true},
      {'N', 8, 2, "1e5", false},
      {'N', 8, 2, "+12345", true},
      {'N', 8, 2, " 12", true},
      {'N', 8, 2, "100000", false},
      {'N', 8, 2, "10000", true},
      {'N', 3, 0, "-99", true},
      {'N', 3, 0, "-999", false},
      {'N', 3, 0, "999", true},
      {'N', 3, 0, "1000", false},
      {'N', 2, 2, "0.5", false},
      {'N', 16, 0, "999999999999999", true},
      {'N', 20, 4, "123456789012345", true},
      {'F', 6, 1, "9999.9", true},
      {'F', 6, 1, "10000", false},
      {'I', 4, 0, "2147483647", true},
      {'I', 4, 0, "2147483648", false},
  };
  for (const Case &c : cases) {
    exchange::TRpDataCellInfo info;
    info.DataType = c.type;
    info.Width = c.width;
    info.Decimals = static_cast<std::uint8_t>(c.decimals);
    // An empty text means the value fits; otherwise the message quotes the value as it was
    // written, and the width without the decimals.
    const std::string fault = exchange::load::CellValueFault(info, c.value);
    EXPECT_EQ(fault,
              c.fits ? std::string()
                     : "的数据" + std::string(c.value) + "超出了它的宽度" + std::to_string(c.width))
        << c.type << c.width << "." << c.decimals << " " << c.value;
  }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// A line of values split at commas outside quotes; a row read into the
// strings of a longer or shorter row before it gets only its own fields.
TEST(PackageLines, FieldsSplitAtCommasOutsideQuotes) {
  using Fields = std::vector<std::string>;
  // A comma ends a field rather than starting one, so "1," has one field and an empty line none,
  // yet a bare pair of quotes gives one empty field. Quotes count only at the start of a field,
  // where a doubled one stands for one. Text between the closing quote and the comma is dropped,
  // and an unclosed quote runs to the end of the line, commas included. Blanks and zero bytes are
  // kept.
  struct Case {
    std::string line;
    Fields fields;
  } cases[] = {
      {"", {}},
      {",", {""}},
      {"1", {"1"}},
      {"1,", {"1"}},
      {"1,,2", {"1", "", "2"}},
      {",2,", {"", "2"}},
      {" 1 , -2.50 ,", {" 1 ", " -2.50 "}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"\",1", {"", "1"}},
      {"\"\"", {""}},
      {"\"他说\"\"好\"\"\",2", {"他说\"好\"", "2"}},
      {"\"\"\"\"\"\"", {"\"\""}},
      {"\"ab\"cd,3", {"ab", "3"}},
      {"\"ab\"cd", {"ab"}},
      {"\"open,4", {"open,4"}},
      {"a\"b,c", {"a\"b", "c"}},
      {"甲乙,\"丙,丁\",,戊", {"甲乙", "丙,丁", "", "戊"}},
      {std::string("x\0y,z", 5), {std::string("x\0y", 3), "z"}},
      {std::string(40, '9') + "," + std::string(3, '"'), {std::string(40, '9'), "\""}},
  };
  // Never reset between cases, so each row is read into what the previous one left. The first,
  // empty row must cut seven strings down to none, and later rows grow and shrink it again.
  Fields kept = {"old", "older", "oldest", "still older", "x", "y", "z"};
  for (const Case &c : cases) {
    EXPECT_EQ(exchange::load::SplitFields(c.line), c.fields) << c.line;
    // Both functions must agree on every row. Comparing the whole vector catches surplus strings
    // as well as old text left in a reused one.
    exchange::load::SplitFieldsInto(c.line, kept);
    EXPECT_EQ(kept, c.fields) << c.line << ": into a row's strings";
  }
}

} // namespace
} // namespace exchangetest
