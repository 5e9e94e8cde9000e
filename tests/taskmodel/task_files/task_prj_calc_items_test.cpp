// The calculated items of parameter files of many shapes: every item's
// fields and the bytes written back, as this program gave them when it made
// the items at opening. They must stay so whether the items are made at
// opening, on first use, or never before the file is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "taskmodel/task_files/task_prj.h"
#include "tests/support/task_prj_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testsupport::BuildTaskPrj;
using testsupport::FullPrjFields;
using testsupport::PrjFields;

std::string Fnv(const std::string &bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Every field of every item, with the bytes between them that no field holds.
std::string FieldsOf(const std::vector<TCalcItem> &items) {
  std::string all;
  for (const TCalcItem &item : items) {
    all += item.Name + '\x1f' + std::to_string(item.Mode) + '\x1f' + item.Formula + '\x1f' +
           item.Compiled + '\x1f' + item.Group + '\x1f' + item.StoredLine + '\x1e';
  }
  return all;
}

void Read(const std::string &bytes, TTaskHeader &header) {
  rtl::TMemoryStream stream(bytes);
  ReadTaskHeader(stream, header, nullptr);
}

std::string Write(const TTaskHeader &header) {
  rtl::TMemoryStream out;
  WriteTaskHeader(out, header);
  return out.DataString();
}

std::string Item(const std::string &name, const std::string &formula, const std::string &mode,
                 const std::string &compiled, const std::string &group) {
  return name + '\x02' + formula + '\x02' + mode + '\x02' + compiled + '\x02' + group;
}

// The byte that marks names in a compiled formula.
const std::string kMark = "\x01";

struct TShape {
  const char *Label;
  std::string Bytes;
  std::size_t Count;
  const char *Fields;  // hash of FieldsOf
  const char *Written; // hash of the bytes written back
};

std::vector<TShape> Shapes() {
  std::vector<TShape> shapes;
  auto add = [&shapes](const char *label, const PrjFields &fields, std::size_t count,
                       const char *itemFields, const char *written) {
    shapes.push_back({label, BuildTaskPrj(fields), count, itemFields, written});
  };
  PrjFields none;
  add("no items", none, 0, "cbf29ce484222325", "7d731e8a3a8a79b8");
  PrjFields one = FullPrjFields();
  add("one item", one, 1, "f9e6bf78289e4304", "7087cb2c2ada9558");
  PrjFields many = FullPrjFields();
  many.calcItems.clear();
  for (int i = 0; i < 300; ++i)
    many.calcItems.push_back(Item("ZB" + std::to_string(i), "R1->A" + std::to_string(i), "0",
                                  kMark + "R1" + kMark + "A" + std::to_string(i), "默认分组"));
  add("300 items, past the 255th", many, 300, "8023ca99f3db508d", "3ccb34de6e3ae3d3");
  PrjFields longFormula;
  std::string formula;
  std::string compiled;
  for (int i = 0; i < 800; ++i) {
    formula += "[A" + std::to_string(i) + "]+";
    compiled += kMark + "A" + std::to_string(i) + kMark + "+";
  }
  longFormula.calcItems = {Item("长公式", formula, "1", compiled, "分组甲"),
                           Item("短", "1", "0", "", "")};
  add("long formulas", longFormula, 2, "a54128d3e9768305", "e66a7fcacb2d8536");
  PrjFields gbk;
  gbk.calcItems = {
      Item("\xd3\xaa\xd2\xb5\xca\xd5\xc8\xeb", "[\xb1\xbe\xc4\xea]", "0", "x", "\xc4\xac\xc8\xcf"),
      Item("\x81\x40\xfe\xfe", "\x81\x5c", "1", "\x5c", " \xb7\xd6\xd7\xe9 ")};
  add("GBK names and trail bytes", gbk, 2, "5dcf1bc0b694f489", "1241e4ec2440477e");
  PrjFields odd;
  odd.calcItems = {std::string("A\x02"
                               "f\x02"
                               "2\x02"
                               "x\\u01y\\u01z\x02"
                               " g "),
                   "NOFIELDS",
                   std::string("B\x02\x02"
                               "0\x02\x02\x02"
                               "extra\x02"
                               "more"),
                   std::string("C\x02"
                               "f"),
                   std::string("D\x02"
                               "f\x02"
                               "1"),
                   "",
                   std::string("E\x02"
                               "f\x02"
                               "01\x02"
                               "c\x02"
                               "g\t"),
                   std::string("\\u01\x02\\\x02"
                               "1\x02\\u0\x02")};
  add("odd lines", odd, 8, "811bc639a7c8210d", "bc8aa63f52d683f6");
  // A 255th string that is empty carries no item; one ending in CR LF
  // carries its items up to there.
  PrjFields emptyTail;
  for (int i = 0; i < 254; ++i)
    emptyTail.calcItems.push_back(Item("I" + std::to_string(i), "1", "0", "", ""));
  emptyTail.calcItems.push_back("");
  add("empty 255th string", emptyTail, 254, "05c134aaa1e46e2a", "ea2b4e9114499405");
  PrjFields crlfTail = emptyTail;
  crlfTail.calcItems.back() = Item("LAST", "1", "0", "", "");
  crlfTail.calcItems.push_back("");
  add("255th string ending in CR LF", crlfTail, 255, "f8ea9cd318a348c2", "8bef3f099c8fabd5");

  // Files this program's own writer made.
  const struct {
    int Count;
    const char *Label, *Fields, *Written;
  } made[] = {{0, "written by the program, no items", "cbf29ce484222325", "6bf20936c566f99a"},
              {1, "written by the program, one item", "605d73677e82f9bd", "6ec66515636f2d37"},
              {40, "written by the program, 40 items", "07fbfea038c87bde", "26a3fcf334bba7d5"}};
  for (const auto &shape : made) {
    const int n = shape.Count;
    TTaskHeader header;
    header.TaskName = "MADE" + std::to_string(n);
    for (int i = 0; i < n; ++i)
      header.CalcItems.push_back({"指标" + std::to_string(i), static_cast<std::uint8_t>(i % 2),
                                  "R" + std::to_string(i) + "->B2",
                                  "\x01"
                                  "B2\\",
                                  i % 3 == 0 ? "" : "组" + std::to_string(i % 3), ""});
    shapes.push_back(
        {shape.Label, Write(header), static_cast<std::size_t>(n), shape.Fields, shape.Written});
  }
  return shapes;
}

TEST(TaskPrjCalcItems, EveryShapeGivesTheSameItemsAndBytes) {
  for (const TShape &shape : Shapes()) {
    SCOPED_TRACE(shape.Label);
    // Read, items asked for, written.
    TTaskHeader used;
    Read(shape.Bytes, used);
    ASSERT_EQ(used.CalcItems.size(), shape.Count);
    EXPECT_EQ(Fnv(FieldsOf(used.CalcItems)), shape.Fields);
    EXPECT_EQ(Fnv(Write(used)), shape.Written);
    // Read and written with the items never asked for.
    TTaskHeader untouched;
    Read(shape.Bytes, untouched);
    EXPECT_EQ(Fnv(Write(untouched)), shape.Written);
    // Moved before use, as a task takes a fresh header.
    TTaskHeader fresh;
    Read(shape.Bytes, fresh);
    TTaskHeader moved = std::move(fresh);
    EXPECT_EQ(Fnv(FieldsOf(moved.CalcItems)), shape.Fields);
  }
}

// A file stream holds only what it read ahead (64 KB): a kept list that
// reaches past it is read again from the file, and gives the same items
// and bytes as the file read from memory.
TEST(TaskPrjCalcItems, AFileStreamKeepsTheSameLists) {
  PrjFields large = FullPrjFields();
  for (int i = 0; i < 300; ++i)
    large.calcItems.push_back(
        Item("ZB" + std::to_string(i), std::string(600, 'F'), "0", std::string(i, 'c'), "g"));
  large.groups->front().list.zz = std::string(1000, 'z');
  large.groups->resize(200, large.groups->front());
  std::vector<std::string> files = {BuildTaskPrj(large), BuildTaskPrj(FullPrjFields())};
  ASSERT_GT(files[0].size(), 6u * 65536);
  testsupport::TempDir dir;
  const std::string path = dir.file("TASK.PRJ");
  for (const std::string &bytes : files) {
    testsupport::WriteFileBytes(path, bytes);
    TTaskHeader fromFile;
    {
      rtl::TFileStream stream(path, rtl::fmOpenRead);
      ReadTaskHeader(stream, fromFile, nullptr);
    }
    TTaskHeader fromMemory;
    Read(bytes, fromMemory);
    EXPECT_EQ(Write(fromFile), bytes);
    EXPECT_EQ(FieldsOf(fromFile.CalcItems), FieldsOf(fromMemory.CalcItems));
    ASSERT_EQ(fromFile.ReportGroups.size(), fromMemory.ReportGroups.size());
    EXPECT_EQ(fromFile.ReportGroups.back()->Name, fromMemory.ReportGroups.back()->Name);
  }
}

// A change before anything read the items changes the file's items; a
// list given whole replaces them for good.
TEST(TaskPrjCalcItems, ChangesBeforeFirstUseWorkOnTheFileItems) {
  const std::string bytes = BuildTaskPrj(FullPrjFields());
  TTaskHeader added;
  Read(bytes, added);
  added.CalcItems.push_back({"ZB2", 1, "[B1]", "", "", ""});
  ASSERT_EQ(added.CalcItems.size(), 2u);
  EXPECT_EQ(added.CalcItems[0].Name, "ZB1");
  EXPECT_EQ(added.CalcItems[1].Name, "ZB2");

  TTaskHeader replaced;
  Read(bytes, replaced);
  replaced.CalcItems = {{"NEW", 0, "1", "", "", ""}};
  TTaskHeader back;
  Read(Write(replaced), back);
  ASSERT_EQ(back.CalcItems.size(), 1u);
  EXPECT_EQ(back.CalcItems[0].Name, "NEW");

  TTaskHeader cleared;
  Read(bytes, cleared);
  cleared.CalcItems.clear();
  EXPECT_TRUE(cleared.CalcItems.empty());
}

// Threads that ask for the items of a header just read all get the file's
// items, made once.
TEST(TaskPrjCalcItems, ThreadsAskingAtOnceGetTheSameItems) {
  PrjFields many;
  for (int i = 0; i < 200; ++i)
    many.calcItems.push_back(Item("ZB" + std::to_string(i), "[A1]", "0", "c", "g"));
  const std::string bytes = BuildTaskPrj(many);
  TTaskHeader expected;
  Read(bytes, expected);
  const std::string fields = FieldsOf(expected.CalcItems);
  for (int round = 0; round < 20; ++round) {
    TTaskHeader header;
    Read(bytes, header);
    const TTaskHeader &shared = header;
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::string &each : seen)
      threads.emplace_back([&shared, &each] { each = FieldsOf(shared.CalcItems); });
    for (std::thread &thread : threads)
      thread.join();
    for (const std::string &each : seen)
      EXPECT_EQ(each, fields);
  }
}

} // namespace
} // namespace taskmodel
