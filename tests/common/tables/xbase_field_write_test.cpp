/*
 * Checks how texts, numbers, dates and logical values get into the typed fields of dbf records and
 * back out. The tests create tables in a temporary directory, append one blank record and write to
 * that record again and again. Direct ways of storing or reading a number are held against a
 * reference, either the same value sent through a double or the checking reader, and the results
 * must agree. The tests of such readers also count the accepted cases, since agreement alone would
 * hold if everything were refused. Others pin down conversions, error messages and what a refused
 * write leaves behind.
 */
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <filesystem>
#include <functional>
#include <memory>

using namespace xbase;

// Lets a unique_ptr close its table. The pointer does not call its deleter when it holds null, so
// a d4create or d4open that failed needs no extra care.
struct XbaseHelperTableCloser {
  void operator()(Data4 *d) const { d4close(d); }
};

namespace {

// Turns the outcome of a call into a string, so that one EXPECT_EQ can check either the message of
// an rtl::Exception or, with "no exception", that the call went through. Exceptions of other types
// are not caught here.
std::string XbaseHelperMessage(const std::function<void()> &f) {
  try {
    f();
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return "no exception";
}

} // namespace

class XbaseFieldHelpersTest : public ::testing::Test {
protected:
  // Leaves the table on one stored blank record, which the tests then write to without moving:
  // d4appendStart begins the record, d4blank clears it and d4append adds it to the file. The
  // ASSERT lines end the set-up at the first failure, and the test body is then not run.
  void SetUp() override {
    code.LockDelay = 1;
    code.LockAttempts = 1;
    table.reset(d4create(&code, dir.file("h.dbf"),
                         {{"C", 'C', 6, 0},
                          {"N", 'N', 10, 2},
                          {"I", 'I', 4, 0},
                          {"B", 'B', 8, 0},
                          {"D", 'D', 8, 0},
                          {"T", 'T', 8, 0},
                          {"L", 'L', 1, 0},
                          {"M", 'M', 4, 0},
                          {"Y", 'Y', 8, 4}}));
    ASSERT_TRUE(table) << code.errorText;
    ASSERT_EQ(d4appendStart(t(), 0), 0);
    d4blank(t());
    ASSERT_EQ(d4append(t()), 0);
  }
  Data4 *t() { return table.get(); }

  // Members are destroyed in reverse order, so the table is closed first, while its Code4 and the
  // directory with its files still exist. Moving table above either of them would break this.
  testsupport::TempDir dir;
  Code4 code;
  std::unique_ptr<Data4, XbaseHelperTableCloser> table;
};

TEST_F(XbaseFieldHelpersTest, SetFieldTextConvertsByTypeAndReadsBack) {
  using namespace std::string_literals;
  // One write and what must be read back. Text and read are std::string, not char pointers,
  // because the memo case holds a byte 0 that would end a C string. A blank text makes the number
  // field null but leaves the character field merely empty; "12.7" is cut to 12 in the integer
  // field, and "abc" is stored in the number field as 0.
  struct Case {
    const char *field;
    std::string text, read;
    bool null;
  } cases[] = {
      {"N", " ", "", true},
      {"C", " ", "", false},
      {"I", "12.7", "12", false},
      {"N", "abc", "0", false},
      {"N", "3.5", "3.5", false},
      {"C", "ab   ", "ab", false},
      {"D", "20240229", "20240229", false},
      {"T", "2023050607:08:09", "2023050607:08:09", false},
      {"L", "T", "T", false},
      {"B", "1.25", "1.25", false},
      {"Y", "-7.125", "-7.125", false},
      // A memo takes the whole text, a byte 0 inside included.
      {"M", "长备注\0x"s, "长备注\0x"s, false},
  };
  for (const Case &c : cases) {
    common::SetFieldText(t(), c.field, c.text);
    EXPECT_EQ(common::NamedFieldToText(t(), c.field), c.read) << c.field << " " << c.text;
    EXPECT_EQ(bool(f4null(d4field(t(), c.field))), c.null) << c.field << " " << c.text;
    // The appending reader must add to what is there and not replace it, so the string starts with
    // a prefix that has to survive.
    std::string appended = "k\t";
    common::AppendFieldText(appended, d4field(t(), c.field));
    EXPECT_EQ(appended, "k\t" + c.read) << c.field << " " << c.text;
  }
  // Written through the file: the values survive a flush and re-read.
  d4flush(t());
  // Record 1 is the one SetUp appended. Going to it again after the flush reads the stored record.
  d4go(t(), 1);
  EXPECT_EQ(common::NamedFieldToText(t(), "M"), "长备注\0x"s);
  // For a memo the length is that of its text, not the field's 4 bytes in the record: three
  // characters of 2 bytes each, the byte 0 and the x make 8.
  EXPECT_EQ(common::NamedFieldLength(t(), "M"), 8);
  EXPECT_EQ(common::NamedFieldLength(t(), "C"), 6);
  EXPECT_EQ(common::NamedFieldDecimals(t(), "N"), 2);
  EXPECT_TRUE(common::NamedFieldIsMemo(t(), "M"));
  EXPECT_FALSE(common::NamedFieldIsMemo(t(), "B"));
  // Whether type B counts as a memo is decided by this setting of the Code4 object at the time of
  // the call, not fixed when the table is created. It is put back at once, as B was written as a
  // number above.
  code.MemoTypesIncludeB = true;
  EXPECT_TRUE(common::NamedFieldIsMemo(t(), "B"));
  code.MemoTypesIncludeB = false;
  EXPECT_EQ(common::FieldTypeOf(t(), "Y"), 'Y');
  // Asking for the type of an unknown field gives a zero character, while writing to one raises.
  EXPECT_EQ(common::FieldTypeOf(t(), "nope"), '\0');
  EXPECT_EQ(XbaseHelperMessage([&] { common::SetFieldText(t(), "nope", "1"); }),
            "invalid field name!");
}

// Number texts reach fixed fields without a trip through a double where
// their digits allow it; the field gets the same bytes either way.
TEST_F(XbaseFieldHelpersTest, NumberTextsStoreAsTheirValueWould) {
  // W rounds to two decimals and Z to none, so each text is tried with and without decimals to
  // keep.
  std::unique_ptr<Data4, XbaseHelperTableCloser> wide(
      d4create(&code, dir.file("w.dbf"), {{"W", 'N', 20, 2}, {"Z", 'N', 20, 0}}));
  ASSERT_TRUE(wide) << code.errorText;
  ASSERT_EQ(d4appendStart(wide.get(), 0), 0);
  d4blank(wide.get());
  ASSERT_EQ(d4append(wide.get()), 0);
  // Plain numbers stand beside forms that need care: leading zeros, a bare point, signed zeros, an
  // exponent, values such as 9.995 that need rounding in W, and 15 digits against 16. Texts that
  // do not parse, such as "--1", get the default 0 from StrToFloatDef, so the checked write has to
  // store 0 for them as well.
  const char *texts[] = {"12345.25",
                         "-12345.25",
                         "0.05",
                         "-0.05",
                         "007.5",
                         "1.",
                         ".5",
                         "-0",
                         "0.00",
                         "-0.0",
                         "1e3",
                         "12,345.00",
                         "9.995",
                         "1.005",
                         "0.125",
                         "-1",
                         "10.50",
                         "0.10",
                         "1000.01",
                         "12345678901234.50",
                         "100000",
                         "123456789012345",
                         "1234567890123456",
                         "99999999999999.9",
                         "0.000000000000001",
                         "123456789.123456",
                         "--1",
                         "-",
                         "1.2.3"};
  for (const char *name : {"W", "Z"}) {
    Field4 *field = d4field(wide.get(), name);
    for (const char *text : texts) {
      common::AssignFieldFloat(field, rtl::StrToFloatDef(text, 0));
      // Taken before the text is written, because that write goes to the same field and replaces
      // these bytes.
      const std::string viaValue = f4str(field);
      common::AssignCheckedFieldText(field, text);
      EXPECT_EQ(f4str(field), viaValue) << name << " " << text;
    }
  }
}

// Written in place from their digits, number texts leave a record as their
// value written as text leaves it: the same bytes (asterisks when too
// wide), the null flag cleared, and a record unchanged when the bytes are.
TEST_F(XbaseFieldHelpersTest, NumberTextsWrittenInPlaceLeaveTheRecordAsTheirValueWould) {
  // The widths put several texts right at the edge. In S, "999.99" and "-99.99" fill all 6 bytes,
  // while "1000" would need the 7 bytes of 1000.00. In Z, "-999" fits and "-1000" does not, and in
  // F "99999.999" takes exactly 9.
  const std::vector<FieldDef> fields = {{"S", 'N', 6, 2}, {"Z", 'N', 4, 0}, {"F", 'F', 9, 3}};
  std::unique_ptr<Data4, XbaseHelperTableCloser> direct(d4create(&code, dir.file("d.dbf"), fields));
  std::unique_ptr<Data4, XbaseHelperTableCloser> byValue(
      d4create(&code, dir.file("v.dbf"), fields));
  ASSERT_TRUE(direct && byValue) << code.errorText;
  for (Data4 *d : {direct.get(), byValue.get()}) {
    ASSERT_EQ(d4appendStart(d, 0), 0);
    d4blank(d);
    ASSERT_EQ(d4append(d), 0);
  }
  // What the field holds before the write under test; nullptr stands for a null field. With "12.5"
  // before and "12.50" after, S keeps the same bytes, which is the case where the record must not
  // count as changed.
  const char *priors[] = {nullptr, "0", "-99.99", "12.5", "7"};
  const char *texts[] = {"12.5",  "-99.99",    "999.99", "1000", "12345.5", "-1000",
                         "9999",  "-999",      "0.001",  "-0.5", "7",       "12.50",
                         "0.125", "99999.999", "1e3",    "-0"};
  for (const char *name : {"S", "Z", "F"}) {
    for (const char *prior : priors) {
      for (const char *text : texts) {
        for (Data4 *d : {direct.get(), byValue.get()}) {
          Field4 *field = d4field(d, name);
          if (prior)
            common::AssignFieldFloat(field, rtl::StrToFloatDef(prior, 0));
          else
            f4assignNull(field);
          // Flushing the earlier value first makes Changed() below tell about the write under test
          // alone. Without it both records would already be marked and the comparison would show
          // nothing.
          ASSERT_EQ(d4flush(d), 0);
          if (d == direct.get())
            common::AssignCheckedFieldText(field, text);
          else
            common::AssignFieldFloat(field, rtl::StrToFloatDef(text, 0));
        }
        const std::string when = std::string(name) + " " + (prior ? prior : "null") + " " + text;
        Field4 *a = d4field(direct.get(), name), *b = d4field(byValue.get(), name);
        EXPECT_EQ(f4str(a), f4str(b)) << when;
        EXPECT_EQ(f4null(a), f4null(b)) << when;
        EXPECT_EQ(direct->Changed(), byValue->Changed()) << when;
      }
    }
  }
}

TEST_F(XbaseFieldHelpersTest, StoredNumbersReadAsTheirValueWould) {
  std::unique_ptr<Data4, XbaseHelperTableCloser> wide(
      d4create(&code, dir.file("r.dbf"), {{"W", 'N', 20, 6}}));
  ASSERT_TRUE(wide) << code.errorText;
  ASSERT_EQ(d4appendStart(wide.get(), 0), 0);
  d4blank(wide.get());
  ASSERT_EQ(d4append(wide.get()), 0);
  Field4 *field = d4field(wide.get(), "W");
  std::vector<std::string> texts = {"12.50",
                                    "-12.50",
                                    "0.000000",
                                    "-0.000000",
                                    "1200",
                                    "1200.05",
                                    "007.500",
                                    "0.0005",
                                    "0.00005",
                                    "-0.00012",
                                    "0.1",
                                    "999999999999999",
                                    "1000000000000000",
                                    "123456789012345.6",
                                    "12345678901234.5",
                                    "1e3",
                                    "12,5",
                                    "-",
                                    ".5",
                                    "5.",
                                    "--1",
                                    "  7  ",
                                    "0",
                                    "-0"};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Whole numbers from -1000000 to 999999.
    std::string text = std::to_string(long(rng() % 2000000) - 1000000);
    // Puts a point before the last 0 to 7 characters but leaves at least one character in front of
    // it. "1234" with 2 becomes "12.34". "-5" can only become "-5." or "-.5", and the latter is
    // made "-0.5" by the next step.
    text.insert(text.size() - std::min<std::size_t>(text.size() - 1, rng() % 8), ".");
    if (text.front() == '.' || text.starts_with("-."))
      text.insert(text.find('.'), "0");
    texts.push_back(text);
  }
  int fixed = 0;
  for (const std::string &text : texts) {
    // The bytes are stored as they are, without formatting to the field's 6 decimals. That lets
    // the field hold texts a normal write would not leave there, such as "1e3" or "--1".
    ASSERT_EQ(field->data->AssignBytes(*field, text), 0) << text;
    // The reference is the long way: parse the field to a double and print that.
    EXPECT_EQ(common::FieldToText(field), rtl::FloatToStr(f4double(field))) << text;
    // A number with a cell's places reads as the same text without the parse.
    for (int places = 0; places <= 9; ++places) {
      std::string_view stored;
      std::string general;
      if (!common::FieldFixedNumber(field, places, stored, general))
        continue;
      // A refusal is allowed for any text and places count, so only accepted pairs are compared.
      // An accepted one gives two texts: general, the number as FieldToText prints it, and stored,
      // the field's own characters without the blanks around them.
      ++fixed;
      EXPECT_EQ(general, common::FieldToText(field)) << text << " " << places;
      EXPECT_EQ(stored, rtl::Trim(text)) << text << " " << places;
    }
  }
  // Without this bound the loop above would pass even if FieldFixedNumber refused every text.
  EXPECT_GT(fixed, 1000);

  // Whatever blanks and control bytes of whatever length stand before a
  // stored number, they are passed over; any other byte there makes it no
  // number.
  struct Lead {
    // The bytes that are repeated, and cut to the wanted length, to fill the space before the
    // number.
    std::string pattern;
    bool blank;
  };
  const Lead leads[] = {{" ", true},
                        {"\t", true},
                        {std::string(1, '\0'), true},
                        {"\x01\x1F \x20", true},
                        {"\x7F", false},
                        {"\xA1", false},
                        {"  \xFF", false}};
  for (const Lead &lead : leads)
    for (const std::string number : {"12.500000", "-3.000000", "0.250000"})
      for (std::size_t length = 0; length + number.size() <= 20; ++length) {
        // The lead runs from no bytes up to all the room left: "12.500000" has 9 characters, so
        // leads of 0 to 11 bytes are tried. With length 4 the last pattern gives two blanks, \xFF
        // and a blank.
        std::string bytes;
        while (bytes.size() < length)
          bytes += lead.pattern[bytes.size() % lead.pattern.size()];
        // A lead cut short of its other bytes is all blanks.
        const bool blank = lead.blank || bytes.find_first_not_of(' ') == std::string::npos;
        bytes += number;
        // The rest of the field is filled with blanks, so in all but the longest leads the number
        // also has blanks behind it.
        bytes.resize(20, ' ');
        ASSERT_EQ(wide->AssignBytes(*field, bytes), 0);
        std::string_view stored;
        EXPECT_EQ(common::FieldFixedNumber(field, 6, stored), blank)
            << testing::PrintToString(bytes);
        if (blank) {
          EXPECT_EQ(stored, number) << testing::PrintToString(bytes);
        }
      }
}

// A character field reads as its bytes up to the last one above ' ',
// whatever its width and whatever blanks or control bytes follow them.
TEST_F(XbaseFieldHelpersTest, CharacterFieldsLoseOnlyTheirTrailingBlanks) {
  // One field for each width from 1 to 24, named C1 to C24, so that short and long fields are both
  // read at every length.
  std::vector<FieldDef> defs;
  for (int width = 1; width <= 24; ++width)
    defs.push_back({"C" + std::to_string(width), 'C', width, 0});
  std::unique_ptr<Data4, XbaseHelperTableCloser> names(d4create(&code, dir.file("c.dbf"), defs));
  ASSERT_TRUE(names) << code.errorText;
  ASSERT_EQ(d4appendStart(names.get(), 0), 0);
  d4blank(names.get());
  ASSERT_EQ(d4append(names.get()), 0);
  // The heads must come back unchanged, so each non-empty one ends in a byte above ' '. The blank
  // in front of " a" and the byte 1 inside "x\x01y" have to stay. The last byte of "甲乙" is above
  // 0x7F, and a comparison with ' ' as signed characters would strip it.
  const std::string heads[] = {"", "a", " a", "甲乙", "ab cd", "\xA1\x7F", "x\x01y"};
  const std::string tails[] = {" ", "\t", std::string(1, '\0'), "\x01 \x1F"};
  for (int width = 1; width <= 24; ++width) {
    Field4 *field = d4field(names.get(), "C" + std::to_string(width));
    // A head longer than the field is passed over, because the innermost loop then fails its first
    // test: "ab cd" has 5 bytes and is first used with width 5.
    for (const std::string &head : heads)
      for (const std::string &tail : tails)
        for (std::size_t behind = 0; head.size() + behind <= std::size_t(width); ++behind) {
          std::string bytes = head;
          // Repeats the tail for as many bytes as behind asks. Blanks then fill the field, so a
          // run of control bytes may itself be followed by blanks.
          while (bytes.size() < head.size() + behind)
            bytes += tail[(bytes.size() - head.size()) % tail.size()];
          bytes.resize(std::size_t(width), ' ');
          ASSERT_EQ(names->AssignBytes(*field, bytes), 0);
          std::string read = "k";
          common::AppendFieldText(read, field);
          EXPECT_EQ(read, "k" + head) << width << " " << testing::PrintToString(bytes);
        }
  }
}

// The one-pass text of a stored cell is what the check and FixedNumberText
// give together, for every field shape and every kind of stored bytes.
TEST_F(XbaseFieldHelpersTest, StoredNumberTextIsTheCheckedNumbersText) {
  // The shapes differ in width, in places and in having a point at all; C has no decimals. F gives
  // its flags as 0 where the others leave them to the default, and Nullable() decides below which
  // fields take the null check.
  std::unique_ptr<Data4, XbaseHelperTableCloser> shapes(d4create(&code, dir.file("s.dbf"),
                                                                 {{"A", 'N', 14, 2},
                                                                  {"B", 'N', 20, 6},
                                                                  {"C", 'N', 10, 0},
                                                                  {"D", 'N', 20, 8},
                                                                  {"E", 'N', 4, 1},
                                                                  {"F", 'N', 17, 1, 0}}));
  ASSERT_TRUE(shapes) << code.errorText;
  ASSERT_EQ(d4appendStart(shapes.get(), 0), 0);
  d4blank(shapes.get());
  ASSERT_EQ(d4append(shapes.get()), 0);
  std::vector<std::string> numbers = {"28.25",
                                      "-28.25",
                                      "1.00",
                                      "120.00",
                                      "100.50",
                                      "-0.50",
                                      "0.25",
                                      "0.00",
                                      "-0.00",
                                      "007.25",
                                      "1.2",
                                      "1.250",
                                      "12345678901234.5",
                                      "1234567890123.45",
                                      "123456789012345.6",
                                      "1234567.12345678",
                                      "12345678.12345678",
                                      "9.99999999",
                                      "5.",
                                      ".5",
                                      "-",
                                      "--1.25",
                                      "1,25",
                                      "1e3",
                                      "1.2.3",
                                      "12",
                                      "0",
                                      "-0",
                                      "7",
                                      "1.0000000",
                                      "3.1",
                                      "10.5",
                                      "99.9"};
  std::mt19937 rng(11);
  for (int i = 0; i < 600; ++i) {
    std::string text = std::to_string(long(rng() % 20000000) - 10000000);
    // Gives 0 to 8 places. Unlike in the test of stored numbers above, a text such as "-.5" is
    // kept as it is, because both readers only have to agree on it, be it accepted or refused.
    text.insert(text.size() - std::min<std::size_t>(text.size() - 1, rng() % 9), ".");
    numbers.push_back(text);
  }
  // Right-aligned as a cell is stored, left-aligned, with control bytes or
  // a stray byte before, blanks or a NUL behind.
  const auto placed = [](const std::string &number, int width, int how) {
    const std::size_t w = static_cast<std::size_t>(width);
    // A text too long for the field keeps its first bytes: "1234567890123.45" in the 4 bytes of E
    // becomes "1234", which has no point although E has one place.
    if (number.size() > w)
      return number.substr(0, w);
    const std::string pad(w - number.size(), ' ');
    switch (how) {
    case 0:
      return pad + number;
    case 1:
      return number + pad;
    case 2:
      return std::string(pad.size(), '\x01') + number;
    case 3:
      // The stray byte replaces one blank, so the result still has the field's width. A text that
      // fills the field leaves no room for it and is stored plain.
      return pad.empty() ? number : pad.substr(1) + "x" + number;
    case 4:
      return pad.empty() ? number : pad.substr(1) + number + std::string(1, '\0');
    default:
      // Splits the blanks around the number: "1.00" in 14 bytes leaves 10, so 5 go before it and 5
      // behind.
      return pad.substr(0, pad.size() / 2) + number + pad.substr(pad.size() / 2);
    }
  };
  int usual = 0;
  for (const char *name : {"A", "B", "C", "D", "E", "F"}) {
    Field4 *field = d4field(shapes.get(), name);
    for (const std::string &number : numbers)
      for (int how = 0; how < 6; ++how) {
        const std::string bytes = placed(number, field->len, how);
        ASSERT_EQ(shapes->AssignBytes(*field, bytes), 0);
        std::string_view stored, text;
        const bool checked = common::FieldFixedNumber(field, field->dec, stored);
        // Both readers must accept or refuse the same bytes. The text is compared only after that,
        // since a refused cell has no text to compare.
        ASSERT_EQ(common::FieldFixedNumberText(field, text), checked)
            << name << " " << testing::PrintToString(bytes);
        if (checked) {
          ++usual;
          EXPECT_EQ(text, common::FixedNumberText(stored, field->dec))
              << name << " " << testing::PrintToString(bytes);
        }
      }
    // A null cell is no number, whatever its bytes.
    if (field->Nullable()) {
      ASSERT_EQ(shapes->AssignNull(*field), 0);
      std::string_view text;
      EXPECT_FALSE(common::FieldFixedNumberText(field, text)) << name;
    }
  }
  // Makes sure that enough cells were accepted for the comparison of texts to mean something.
  EXPECT_GT(usual, 1500);
  // Nor is a missing field or a character field.
  std::string_view none;
  EXPECT_FALSE(common::FieldFixedNumberText(nullptr, none));
  // The field comes from the fixture's own table, whose C is of character type.
  EXPECT_FALSE(common::FieldFixedNumberText(d4field(t(), "C"), none));
}

// A number read in line from the 16 record bytes that end with its field
// reads as the checked number's text, whatever stands before the field in
// the record, for every places count and width and every kind of stored
// bytes; the usual numbers, 0 and numbers below 1 are read so wherever the
// field leaves a window, and a field without one is read as before.
TEST_F(XbaseFieldHelpersTest, NumbersReadInTheirWindowReadAsTheCheckedNumbers) {
  // Guard fields before each number field, the first number field in the
  // record's first 16 bytes, the second ending on its 16th (its window
  // takes the deleted mark) and the last at the record's end.
  std::vector<FieldDef> defs = {{"A", 'N', 6, 2}, {"B", 'N', 9, 3}};
  // The fixed widths can repeat one of the first two: with 8 places, places + 2 is 10 as well. The
  // search by name drops the second N8_10, so that no two fields share a name.
  for (int places = 1; places <= 8; ++places)
    for (const int width : {places + 2, places + 3, 10, 14, 16, 17, 20})
      if (width >= places + 2) {
        const std::string name = "N" + std::to_string(places) + "_" + std::to_string(width);
        if (std::none_of(defs.begin(), defs.end(),
                         [&](const FieldDef &d) { return d.name == name; })) {
          // The guard is as wide as the window, so the 16 bytes that end with the number field
          // hold nothing but guard and field. Numbering it by the count of fields so far keeps its
          // name unique.
          defs.push_back({"G" + std::to_string(defs.size()), 'C', 16, 0});
          // Fields with an odd number of places can be null and those with an even number cannot,
          // so both kinds are read.
          defs.push_back({name, 'N', width, places, places % 2 ? r4null : 0});
        }
      }
  std::unique_ptr<Data4, XbaseHelperTableCloser> shapes(d4create(&code, dir.file("w.dbf"), defs));
  ASSERT_TRUE(shapes) << code.errorText;
  ASSERT_EQ(d4appendStart(shapes.get(), 0), 0);
  d4blank(shapes.get());
  ASSERT_EQ(d4append(shapes.get()), 0);

  // Stored texts by places: `inLine` where the window must read them.
  struct Stored {
    // Here inLine asks for a window read but does not forbid one. Where it is false the window may
    // read or refuse the text, as long as what it reads agrees with the checking reader.
    std::string text;
    bool inLine;
  };
  // Builds the texts for one places count. The decimals are exactly that long in the well-formed
  // ones, while the later list breaks the form in one way or another.
  const auto storedFor = [](int places) {
    const std::size_t p = static_cast<std::size_t>(places);
    std::vector<Stored> out;
    const auto add = [&](const std::string &sign, const std::string &whole, const std::string &tail,
                         bool inLine) {
      out.push_back({sign + whole + "." + tail, inLine});
    };
    const std::string zeros(p, '0'), nines(p, '9');
    std::vector<std::string> tails = {zeros, nines, "5" + zeros.substr(1), zeros.substr(1) + "1"};
    // Moves a single 7 through the decimals: with 4 places this gives 0700, 0070 and 0007. Each
    // has another count of zeros after the point, on which the rule for numbers below 1 depends.
    for (std::size_t lead = 1; lead < p; ++lead)
      tails.push_back(std::string(lead, '0') + "7" + zeros.substr(lead + 1));
    for (const std::string sign : {"", "-"})
      for (const std::string &tail : tails) {
        // Some of these are too long for a window, such as 100000000 with 8 places, which takes 18
        // bytes. The check further down asks for a window read only where the text fits its field.
        for (const std::string whole : {"1", "7", "10", "120", "9999999", "100000000"})
          add(sign, whole, tail, true);
        // 0 and numbers below 1: a minus zero and a first digit after
        // more than three zeros are read further.
        const std::size_t first = tail.find_first_not_of('0');
        // With tail 0005 the first digit is at index 3, so "0.0005" must be read in the window.
        // With 00005 it is at 4 and nothing is asked. For a tail of zeros alone find_first_not_of
        // gives npos, and then only the text without a minus sign must be read.
        add(sign, "0", tail, first == std::string::npos ? sign.empty() : first <= 3);
        for (const std::string whole : {"00", "007", "01"})
          add(sign, whole, tail, false);
        // 15 digits are the most the usual number holds, 16 more than it.
        add(sign, std::string(15 - p, '8'), tail, true);
        // With 2 places this is fourteen 8s and two decimals. The point makes it 17 bytes, so it
        // cannot stand whole in a field that has a window.
        add(sign, std::string(16 - p, '8'), tail, false);
      }
    for (const std::string &text :
         std::vector<std::string>{"",
                                  ".",
                                  "-",
                                  "--1." + zeros,
                                  "- 1." + zeros,
                                  "1 2." + zeros,
                                  "+1." + zeros,
                                  "1." + zeros + "0",
                                  "1" + zeros,
                                  "1" + zeros.substr(1) + "." + "0",
                                  "." + nines,
                                  "1," + zeros,
                                  "1e." + zeros,
                                  "a1." + zeros,
                                  "1.2.3",
                                  "1." + zeros.substr(1) + "x",
                                  "1\x01." + zeros,
                                  "\xA1\xA1",
                                  "abc",
                                  std::string("1.") + '\0' + zeros.substr(1)})
      out.push_back({text, false});
    return out;
  };
  // Right-aligned with blanks or control bytes before it, with a stray
  // byte before, left-aligned, with a NUL behind; a text too wide for its
  // field loses its first bytes.
  const auto placed = [](const std::string &text, std::size_t width, int how) {
    // Keeps the end of the text, so the point stays where the field's places want it. A text of
    // exactly the field's width also returns here, which leaves at least one blank below; the
    // cases that take one byte off the blanks rely on that.
    if (text.size() >= width)
      return text.substr(text.size() - width);
    const std::string pad(width - text.size(), ' ');
    switch (how) {
    case 0:
      return pad + text;
    case 1:
      return std::string(pad.size(), '\x01') + text;
    case 2:
      return std::string(pad.size() - 1, '\0') + "\t" + text;
    case 3:
      return pad.substr(1) + "x" + text;
    case 4:
      return pad.substr(1) + "\x80" + text;
    case 5:
      // A 0 directly before the number makes "1.00" into "01.00", and "-1.00" into "0-1.00", which
      // is no number.
      return pad.substr(1) + "0" + text;
    case 6:
      return text + pad;
    default:
      return pad.substr(1) + text + std::string(1, '\0');
    }
  };
  int inLine = 0;
  // The guards are filled with characters that could belong to a number. A 4-byte field has 12
  // guard bytes in its window, and if they were not masked out, nines before "1.00" would read as
  // more digits.
  for (const std::string &guard :
       {std::string(16, '9'), std::string(16, '-'), std::string(16, '.'), std::string(16, '0')}) {
    for (const FieldDef &def : defs)
      if (def.type == 'C') {
        ASSERT_EQ(shapes->AssignBytes(*d4field(shapes.get(), def.name), guard), 0);
      }
    for (const FieldDef &def : defs) {
      if (def.type != 'N')
        continue;
      Field4 *field = d4field(shapes.get(), def.name);
      common::TNumberWindow window;
      const bool windowed = common::NumberWindowOf(*field, window);
      // A window needs a field of at most 16 bytes that ends at least 16 bytes into the record. A
      // ends before that and has none, B ends exactly there and its window starts at 0, and the
      // fields 17 and 20 wide have none.
      ASSERT_EQ(windowed, def.len <= 16 && field->offset + def.len >= 16) << def.name;
      if (windowed) {
        // The read takes 16 bytes from Start, so they must lie inside the record.
        ASSERT_LE(window.Start + 16, shapes->Record().size()) << def.name;
      }
      for (const Stored &stored : storedFor(def.dec))
        for (int how = 0; how < 8; ++how) {
          const std::string bytes = placed(stored.text, std::size_t(def.len), how);
          ASSERT_EQ(shapes->AssignBytes(*field, bytes), 0);
          const std::string what = def.name + " " + testing::PrintToString(bytes);
          std::string_view checked, text, read;
          const bool number = common::FieldFixedNumber(field, def.dec, checked);
          // The window is filled in only for a field that has one, so windowed has to be tested
          // before it is used.
          const bool inWindow =
              windowed && common::WindowNumberText(shapes->Record().data(), window, text);
          if (inWindow) {
            ++inLine;
            // The window may refuse a number the checking reader accepts, but not the other way
            // round.
            ASSERT_TRUE(number) << what;
            EXPECT_EQ(text, common::FixedNumberText(checked, def.dec)) << what;
          }
          // Where the text stands whole in the window, right-aligned
          // behind blanks, the window reads what it must.
          if (windowed && stored.inLine && stored.text.size() <= std::size_t(def.len) && how <= 2) {
            // The first three placements put the text at the field's right end behind blanks or
            // control bytes; the others put a stray byte before it or something behind it, and
            // there a refusal is fine.
            EXPECT_TRUE(inWindow) << what;
          }
          // Called for every field, with a window or without, so the result must not depend on
          // which way the number was read.
          ASSERT_EQ(common::FieldFixedNumberText(field, read), number) << what;
          if (number) {
            EXPECT_EQ(read, common::FixedNumberText(checked, def.dec)) << what;
          }
        }
      if (field->Nullable()) {
        ASSERT_EQ(shapes->AssignNull(*field), 0);
        std::string_view text;
        EXPECT_FALSE(common::FieldFixedNumberText(field, text)) << def.name;
      }
    }
  }
  // A window reader that refused too much would pass the comparisons above, so the number of its
  // reads is checked as well.
  EXPECT_GT(inLine, 10000);
}

TEST_F(XbaseFieldHelpersTest, NumbersDatesAndBooleans) {
  common::SetFieldFloat(t(), "N", 1234.567);
  // The value is rounded to the field's 2 decimals and right-aligned in its 10 bytes.
  EXPECT_EQ(f4str(d4field(t(), "N")), "   1234.57");
  EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(t(), "N"), 1234.57);
  common::SetFieldInt(t(), "I", -42);
  EXPECT_EQ(common::NamedFieldToInt(t(), "I"), -42);
  common::SetFieldText(t(), "C", " 12.5 ");
  EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(t(), "C"), 12.5);
  common::SetFieldText(t(), "C", "x12");
  // A character field whose text does not start as a number reads as 0 and raises nothing.
  EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(t(), "C"), 0);

  rtl::TDateTime when = rtl::EncodeDateTime(2023, 5, 6, 7, 8, 9, 0);
  common::SetFieldDate(t(), "T", when);
  // The tolerance is in days: 1e-8 of a day is a little under a millisecond, so the seconds must
  // be right.
  EXPECT_NEAR(common::NamedFieldToDate(t(), "T"), when, 1e-8);
  common::SetFieldDate(t(), "D", when);
  EXPECT_EQ(common::NamedFieldToText(t(), "D"), "20230506");
  // A date field drops the time of day, so the value comes back as midnight.
  EXPECT_DOUBLE_EQ(common::NamedFieldToDate(t(), "D"), rtl::EncodeDate(2023, 5, 6));
  EXPECT_EQ(XbaseHelperMessage([&] { common::SetFieldDate(t(), "C", when); }),
            "Type Mismatch: C is not a date or date/time field.");

  common::SetFieldBool(t(), "L", 1);
  EXPECT_TRUE(common::NamedFieldToBool(t(), "L"));
  // The value is not taken as a C truth value: 1 stores true, but 2 stores false.
  common::SetFieldBool(t(), "L", 2);
  EXPECT_FALSE(common::NamedFieldToBool(t(), "L"));

  // An empty text clears these types, and a cleared field must read as nothing through each
  // reader: an empty text, 0, date 0 and false.
  for (const char *name : {"N", "I", "D", "T", "L", "M"}) {
    common::SetFieldText(t(), name, "");
    EXPECT_EQ(common::NamedFieldToText(t(), name), "") << name;
    EXPECT_EQ(common::NamedFieldToFloat(t(), name), 0) << name;
    EXPECT_EQ(common::NamedFieldToDate(t(), name), 0) << name;
    EXPECT_FALSE(common::NamedFieldToBool(t(), name)) << name;
  }
  EXPECT_EQ(common::NamedFieldToText(t(), "missing"), "");
}

TEST_F(XbaseFieldHelpersTest, LockErrorRaisesAndClearsTheCode) {
  Code4 other;
  // This second Code4 opens the file the fixture still has open, and with LockEnforce a record may
  // be changed only after it has been locked.
  other.LockEnforce = true;
  other.LockAttempts = 1;
  std::unique_ptr<Data4, XbaseHelperTableCloser> second(d4open(&other, dir.file("h.dbf")));
  ASSERT_TRUE(second);
  EXPECT_EQ(XbaseHelperMessage([&] { common::SetFieldText(second.get(), "C", "x"); }),
            "Lock Required.");
  // The raise must leave no error code behind, so the d4lock that follows starts from a clean
  // state on the same object.
  EXPECT_EQ(other.errorCode, 0);
  ASSERT_EQ(d4lock(second.get(), 1), 0);
  EXPECT_EQ(XbaseHelperMessage([&] { common::SetFieldText(second.get(), "C", "x"); }),
            "no exception");
}

TEST_F(XbaseFieldHelpersTest, CopyAndRawAssignment) {
  std::unique_ptr<Data4, XbaseHelperTableCloser> src(d4create(&code, dir.file("s.dbf"),
                                                              {{"N", 'N', 8, 1},
                                                               {"C", 'C', 5, 0},
                                                               {"I", 'I', 4, 0},
                                                               {"M", 'M', 4, 0},
                                                               {"NUL", 'N', 5, 0}}));
  ASSERT_TRUE(src);
  d4appendStart(src.get(), 0);
  d4blank(src.get());
  f4assignNull(d4field(src.get(), "NUL"));
  // Null and memo are set before d4append, so they are part of the record as it is first stored.
  f4memoAssign(d4field(src.get(), "M"), "memo");
  ASSERT_EQ(d4append(src.get()), 0);
  auto S = [&](const char *n) { return d4field(src.get(), n); };
  auto T = [&](const char *n) { return d4field(t(), n); };

  struct Case {
    double n;
    long expected;
  } halves[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4, 2}};
  for (const Case &c : halves) {
    f4assignDouble(S("N"), c.n);
    common::CopyFieldValue(T("I"), S("N"));
    EXPECT_EQ(f4long(T("I")), c.expected) << c.n;
  }
  f4assign(S("C"), "12.9");
  common::CopyFieldValue(T("I"), S("C"));
  // A character source is cut, not rounded: "12.9" gives 12 here, while a number field holding a
  // half was rounded above.
  EXPECT_EQ(f4long(T("I")), 12);
  common::CopyFieldValue(T("N"), S("C"));
  EXPECT_DOUBLE_EQ(f4double(T("N")), 12.9);
  f4assign(S("C"), "x");
  common::CopyFieldValue(T("N"), S("C"));
  // A source text that is no number leaves the target as it was. This differs from SetFieldText,
  // which stores 0 for "abc" in the same field.
  EXPECT_DOUBLE_EQ(f4double(T("N")), 12.9);
  common::CopyFieldValue(T("C"), S("C"));
  EXPECT_EQ(common::NamedFieldToText(t(), "C"), "x");
  common::CopyFieldValue(T("M"), S("M"));
  EXPECT_EQ(common::ReadMemoText(T("M")), "memo");
  common::CopyFieldValue(T("N"), S("NUL"));
  // Null is copied as null and not as 0; the 12.9 from before is gone.
  EXPECT_TRUE(f4null(T("N")));
  // No source leaves the target as it is.
  f4assignDouble(T("N"), 5);
  common::CopyFieldValue(T("N"), nullptr);
  EXPECT_FALSE(f4null(T("N")));
  EXPECT_DOUBLE_EQ(f4double(T("N")), 5);

  common::AssignFieldText(T("N"), "7.25");
  EXPECT_DOUBLE_EQ(f4double(T("N")), 7.25);
  common::AssignFieldText(T("N"), "abc");
  // Text that is no number is ignored here too, so the 7.25 stays.
  EXPECT_DOUBLE_EQ(f4double(T("N")), 7.25);
  common::AssignFieldText(T("I"), "7.9");
  EXPECT_EQ(f4long(T("I")), 7);
  common::AssignFieldText(T("C"), "\x01zz");
  // With a byte 1 in front the text is not stored; the field becomes null.
  EXPECT_TRUE(f4null(T("C")));
  common::AssignFieldText(T("M"), "text");
  EXPECT_EQ(common::ReadMemoText(T("M")), "text");
}

// An outside value is written only when the field keeps it as it is: a
// number of every width and places at its last whole digit and one past it,
// negative, in plain and other forms, and up to the 15 digits a number
// keeps; texts, dates and logical values by their kind. What is written
// reads back as the value sent.
TEST_F(XbaseFieldHelpersTest, AVerifiedWriteTakesOnlyWhatTheFieldKeepsWhole) {
  // The narrowest field with decimals has room for one digit, the point and the places, hence
  // places + 2. Every shape needs its own table, as the field's width and places are set at
  // creation.
  for (int places = 0; places <= 10; ++places)
    for (int width = places > 0 ? places + 2 : 1; width <= 20; ++width) {
      std::unique_ptr<Data4, XbaseHelperTableCloser> shaped(
          d4create(&code, dir.file("w.dbf"), {{"V", 'N', width, places}}));
      ASSERT_TRUE(shaped) << code.errorText;
      ASSERT_EQ(d4appendStart(shaped.get(), 0), 0);
      d4blank(shaped.get());
      ASSERT_EQ(d4append(shaped.get()), 0);
      Field4 *field = d4field(shaped.get(), "V");
      // The bytes before the point. N(6,2) has room for 3 digits, so "999.99" fits and "1000" does
      // not. A minus sign takes one of them, so "-99.99" still fits, while "-999" would need 7
      // bytes with its decimals.
      const int room = width - (places > 0 ? places + 1 : 0);
      const std::string decimals = places > 0 ? "." + std::string(std::size_t(places), '9') : "";
      // The digits before and after the point may not pass 15 together: in N(20,2) there is room
      // for 17 whole digits, but only 13 are used.
      const int whole = std::min(room, 15 - places);
      const std::string nines = std::string(std::size_t(whole), '9');
      // Two of the outcomes depend on the shape. With one whole digit the negative value has no
      // digit left before the point, and "-.99" would need 5 bytes in N(4,2). The value with e-1
      // is a one with room - 1 zeros, so it fills the room exactly and fails only when room itself
      // is above 15.
      struct Case {
        std::string value;
        bool fits;
      } cases[] = {
          {nines + decimals, true},
          {"+" + nines + decimals, true},
          {"-" + nines.substr(1) + decimals, whole > 1},
          {"1" + std::string(std::size_t(room), '0'), false},
          {"-" + std::string(std::size_t(room), '9'), false},
          {"1" + std::string(std::size_t(room), '0') + "e-1", room <= 15},
          {std::string(16, '9'), false},
          {"1e15", false},
      };
      for (const Case &c : cases) {
        SCOPED_TRACE("N(" + std::to_string(width) + "," + std::to_string(places) + ") " + c.value);
        // The result is the fault as a text, and an empty one means the value was written.
        const std::string fault = common::AssignVerifiedFieldText(field, c.value);
        EXPECT_EQ(fault.empty(), c.fits) << fault;
        if (c.fits) {
          EXPECT_EQ(std::stod(std::string(f4str(field))), std::stod(c.value));
        }
      }
      // The table is closed before its file is removed, and the next shape is then created under
      // the same name.
      shaped.reset();
      std::filesystem::remove(dir.file("w.dbf"));
    }
  // Each fault is the whole text returned, which does not name the field. Lengths are counted in
  // bytes: three characters fill the 6 of C, and four make the 8 the message reports. The year
  // 2023 has no 29 February while 2024 has, and an empty date is accepted.
  struct Case {
    const char *field;
    std::string value, fault;
  } cases[] = {
      {"C", "甲乙丙", ""},
      {"C", "甲乙丙丁", "的数据长度8大于它的宽度6"},
      {"C", "甲\xD2", "的数据\"甲\xD2\"中有不完整的汉字"},
      {"C", "A\xFF", "的数据\"A\xFF\"中有不完整的汉字"},
      {"D", "20240229", ""},
      {"D", "", ""},
      {"D", "20230229", "的数据\"20230229\"不是日期"},
      {"D", "2024年1月", "的数据\"2024年1月\"不是日期"},
      {"D", "202401", "的数据\"202401\"不是日期"},
      {"L", "T", ""},
      {"L", "n", ""},
      {"L", "1", "的数据\"1\"不是逻辑值"},
      {"L", "TRUE", "的数据\"TRUE\"不是逻辑值"},
      {"I", "-2147483647", ""},
      {"I", "2147483648", "的数据2147483648超出了它的宽度4"},
      {"N", "x1", "的数据\"x1\"不是数值"},
      {"N", "1e16", "的数据1e16超过了15位数字"},
  };
  for (const Case &c : cases) {
    Field4 *field = d4field(t(), c.field);
    // Read before the write, as the cases share one record and the field may still hold the value
    // of an earlier case.
    const std::string before = f4str(field);
    EXPECT_EQ(common::AssignVerifiedFieldText(field, c.value), c.fault) << c.field << c.value;
    if (!c.fault.empty()) {
      EXPECT_EQ(f4str(field), before) << c.field << c.value << ": nothing written";
    }
  }
}
