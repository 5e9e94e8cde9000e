/*
 * Checks how CopyRawRecords carries rows from an old DBF file into a newly created table when the
 * layout is the same, changed, or unreadable. SetUp writes OLD.DBF and closes it, since the copy
 * takes a path and opens the file itself, while the target is passed as an open table. Cases then
 * read the target back, mostly as text through Column. Row 3 is deleted, so a complete copy yields
 * the ids 1, 2 and 4.
 */
#include "exchange/maintenance/raw_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/class/interfaced_object.h"
#include "platform/fs/path.h"
#include "platform/xbase/d4api.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace rawrecordstest {

namespace stdfs = std::filesystem;
using namespace xbase;

// Records what the copy reports instead of drawing it, and plays the user who stops it:
// IsCancelled turns true once Advance has been called stopAfter times.
class BarProgress : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  BarProgress() : TMyInterfacedObject(false) {}
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &) override {}
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t, int32_t m, int32_t, int) override { max = m; }
  void Advance(int32_t n, int) override {
    // position sums the distances the copy reports, in the copy's own unit, while rows counts the
    // calls. Cancelling goes by the calls.
    position += n;
    ++rows;
  }
  void Step(int) override {}
  void SetPosition(int32_t v, int) override { position = v; }
  int32_t GetMax(int) override { return max; }
  int32_t GetPosition(int) override { return position; }
  bool IsCancelled() const override { return rows >= stopAfter; }
  void CheckCancel() override {}
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override {}
  QWidget *GetHandle() override { return nullptr; }
  int32_t max = -1, position = -1;
  // The default is so high that a copy runs to its end unless a case lowers it.
  int rows = 0, stopAfter = 1 << 30;
};

// Closes the table when the pointer leaves scope or is reset, which is how the cases finish a file
// before the copy opens it.
struct Closer {
  void operator()(Data4 *d) const { d4close(d); }
};
using Table = std::unique_ptr<Data4, Closer>;

// Covers values stored as text (C, N), in binary (B, I) and in the memo file (M, G).
std::vector<FieldDef> OldFields() {
  return {{"ID", 'N', 6, 0},  {"NAME", 'C', 10, 0}, {"V", 'B', 8, 2},
          {"CNT", 'I', 4, 0}, {"NOTE", 'M', 4, 0},  {"BLOB", 'G', 4, 0}};
}

class RawRecordsTest : public ::testing::Test {
protected:
  // Four rows; the third is deleted, the second has a null NAME.
  void SetUp() override {
    old = (dir.path() / "OLD.DBF").string();
    Table t(d4create(&code, fs::FromNative(old), OldFields()));
    ASSERT_TRUE(t);
    for (int i = 1; i <= 4; ++i) {
      // The fields must be filled between d4appendStart and d4append, which writes the record.
      // d4blank clears the buffer so that nothing of the previous row stays in it.
      d4appendStart(t.get(), 0);
      d4blank(t.get());
      f4assignLong(d4field(t.get(), "ID"), i);
      if (i == 2)
        f4assignNull(d4field(t.get(), "NAME"));
      else
        f4assign(d4field(t.get(), "NAME"), "name" + std::to_string(i));
      f4assignDouble(d4field(t.get(), "V"), i * 1.5);
      f4assignInt(d4field(t.get(), "CNT"), -i);
      // Both memos hold zero bytes. NOTE is expected back as "memo", ending at the first one,
      // while BLOB must keep all four bytes.
      f4memoAssignN(d4field(t.get(), "NOTE"), "memo\0cut", 8);
      f4memoAssignN(d4field(t.get(), "BLOB"), "b\0\0x", 4);
      d4append(t.get());
      // Deleting only marks the record; it still lies in the file and the copy has to skip it.
      if (i == 3)
        d4delete(t.get());
    }
  }

  Table Create(const std::string &name, const std::vector<FieldDef> &fields) {
    return Table(d4create(&code, fs::FromNative((dir.path() / name).string()), fields));
  }

  // Cells come at full field width, so expected texts carry their padding: id 1 in a six-wide
  // field is "     1". A null is shown as "<null>" to tell it from a blank cell.
  std::vector<std::string> Column(Data4 *t, const char *field) {
    std::vector<std::string> values;
    for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1)) {
      Field4 *f = d4field(t, field);
      values.push_back(f4null(f) ? "<null>" : f4str(f));
    }
    return values;
  }

  testsupport::TempDir dir;
  // Tables created with it are locals, so they are closed before it is destroyed.
  Code4 code;
  std::string old;
};

TEST_F(RawRecordsTest, SameLayoutCopiesLiveRowsWithMemosAndNulls) {
  // Garbage after the last row and a wrong record count are ignored.
  std::ofstream(old, std::ios::app | std::ios::binary) << "\x1A"
                                                       << "xyz";
  Table target = Create("NEW.DBF", OldFields());
  BarProgress progress;
  int called = 0;
  exchange::maintenance::CopyRawRecords(fs::FromNative(old), target.get(), &progress,
                                        [&](Data4 *) { ++called; });
  // The callback runs once per copied row, so the deleted one does not count.
  EXPECT_EQ(called, 3);
  EXPECT_EQ(Column(target.get(), "ID"), (std::vector<std::string>{"     1", "     2", "     4"}));
  EXPECT_EQ(Column(target.get(), "NAME")[1], "<null>");
  d4top(target.get());
  EXPECT_EQ(f4double(d4field(target.get(), "V")), 1.5);
  EXPECT_EQ(f4int(d4field(target.get(), "CNT")), -1);
  EXPECT_EQ(f4memoStr(d4field(target.get(), "NOTE")), "memo");
  EXPECT_EQ(f4memoStr(d4field(target.get(), "BLOB")), std::string("b\0\0x", 4));
  // The bar must end full even though one row was skipped.
  EXPECT_EQ(progress.position, progress.max);
}

TEST_F(RawRecordsTest, ChangedLayoutIsFilledByFieldName) {
  // Order, widths and types differ from the old table. CNT and BLOB have no counterpart and are
  // left behind, EXTRA stays blank, and V turns from binary into digits: row 4 holds 4 * 1.5 and
  // reads "      6.00".
  Table target = Create("NEW.DBF", {{"NAME", 'C', 20, 0},
                                    {"EXTRA", 'C', 5, 0},
                                    {"ID", 'N', 8, 0},
                                    {"V", 'N', 10, 2},
                                    {"NOTE", 'M', 4, 0}});
  exchange::maintenance::CopyRawRecords(fs::FromNative(old), target.get(), nullptr);
  EXPECT_EQ(Column(target.get(), "ID"),
            (std::vector<std::string>{"       1", "       2", "       4"}));
  EXPECT_EQ(Column(target.get(), "NAME"),
            (std::vector<std::string>{"name1               ", "<null>", "name4               "}));
  EXPECT_EQ(Column(target.get(), "V"),
            (std::vector<std::string>{"      1.50", "      3.00", "      6.00"}));
  EXPECT_EQ(Column(target.get(), "EXTRA")[0], "     ");
  d4top(target.get());
  EXPECT_EQ(f4memoStr(d4field(target.get(), "NOTE")), "memo");
}

TEST_F(RawRecordsTest, NumbersKeepThePointUnderACommaLocale) {
  // While this object lives the decimal sign is a comma. Number formatting that follows the locale
  // would put "1,250" into the table, where a point is required.
  testsupport::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.Active());
  const std::string amounts = (dir.path() / "AMOUNTS.DBF").string();
  {
    // The inner block closes the table before the copy opens the same file.
    Table t(d4create(&code, fs::FromNative(amounts), {{"AMT", 'N', 10, 2}, {"V", 'B', 8, 2}}));
    ASSERT_TRUE(t);
    d4appendStart(t.get(), 0);
    d4blank(t.get());
    f4assignDouble(d4field(t.get(), "AMT"), 1.25);
    f4assignDouble(d4field(t.get(), "V"), 2.5);
    d4append(t.get());
  }
  // A wider numeric field and a binary number moved into a text field.
  Table target = Create("NEW.DBF", {{"AMT", 'N', 12, 3}, {"V", 'C', 12, 0}});
  exchange::maintenance::CopyRawRecords(fs::FromNative(amounts), target.get(), nullptr);
  EXPECT_EQ(Column(target.get(), "AMT"), (std::vector<std::string>{"       1.250"}));
  // A binary number becomes text with six decimals, whatever the two decimals of its field, and is
  // padded on the right: eight characters and four blanks fill the width of 12.
  EXPECT_EQ(Column(target.get(), "V"), (std::vector<std::string>{"2.500000    "}));
}

TEST_F(RawRecordsTest, DamagedHeaderIsReadWithTheNewLayout) {
  // The field list loses its end mark: only the raw reading is left.
  {
    std::fstream f(old, std::ios::in | std::ios::out | std::ios::binary);
    // The header takes 32 bytes and each field description another 32. There are seven: the six of
    // OldFields and the hidden one for null flags. The end mark therefore sits at 32 + 224 = 256.
    f.seekp(32 + 32 * 7);
    f.put('Z');
    // The count is four bytes with the lowest first, so these give 65535 for a file of four rows.
    f.seekp(4);
    f.write("\xff\xff\x00\x00", 4); // record count far beyond the file
  }
  // The target has the layout the old rows were written with, and that is what makes reading them
  // by its fields possible.
  Table target = Create("NEW.DBF", OldFields());
  exchange::maintenance::CopyRawRecords(fs::FromNative(old), target.get(), nullptr);
  EXPECT_EQ(Column(target.get(), "ID"), (std::vector<std::string>{"     1", "     2", "     4"}));
  EXPECT_EQ(Column(target.get(), "NAME")[1], "<null>");
  d4top(target.get());
  EXPECT_EQ(f4memoStr(d4field(target.get(), "NOTE")), "memo");
}

TEST_F(RawRecordsTest, StopKeepsTheRowsCopiedAndAHeaderOnlyFileCopiesNothing) {
  Table target = Create("NEW.DBF", OldFields());
  BarProgress progress;
  progress.stopAfter = 2;
  exchange::maintenance::CopyRawRecords(fs::FromNative(old), target.get(), &progress);
  // Stopping does not undo anything: rows 1 and 2 were written before IsCancelled turned true.
  EXPECT_EQ(d4recCount(target.get()), 2);

  Table emptyOld = Create("EMPTY.DBF", OldFields());
  // Closes the table, leaving a file with a header and no rows for the copy to open.
  emptyOld.reset();
  Table second = Create("NEW2.DBF", OldFields());
  BarProgress full;
  exchange::maintenance::CopyRawRecords(fs::FromNative((dir.path() / "EMPTY.DBF").string()),
                                        second.get(), &full);
  EXPECT_EQ(d4recCount(second.get()), 0);
  // Even with no rows the bar moves from its initial -1 to 1.
  EXPECT_EQ(full.position, 1);
}

} // namespace rawrecordstest
