/*
 * Checks the compound file writer and reader against each other and against olefile, which runs as
 * a Python script on the written bytes. Streams of different sizes go through WriteCompoundFile,
 * and both readers must then report the same class, names and contents. The damage test goes the
 * other way: it patches single fields of a good file and expects the reader to throw instead of
 * looping or reading outside the file.
 */
#include "controls/document/stored/compound_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/document/stored/document_content.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace controls;

const controls::document::stored::TClassId kWordClass = {
    0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// The i / 251 term keeps neighbouring sectors different. Without it the bytes would repeat every
// 256, all 512 byte sectors would look alike, and a swapped sector would go unnoticed. Seed 1
// starts with 7, 138, 13.
std::string Pattern(std::size_t size, int seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return s;
}

// What olefile, an independent reader, sees in a file: the root class and
// each stream's name (escaped), size and first/last bytes.
std::string OutsideListing(const std::string &bytes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("doc.bin");
  testsupport::WriteFileBytes(path, bytes);
  // An empty stream prints two empty fields after its length 0, and the expected text below does
  // the same.
  const std::string script = "import olefile,sys\n"
                             "o=olefile.OleFileIO(sys.argv[1])\n"
                             "print(o.root.clsid)\n"
                             "for e in sorted(o.listdir()):\n"
                             "  d=o.openstream(e).read()\n"
                             "  print(ascii(e[0]),len(d),d[:1].hex(),d[-1:].hex())\n";
  testsupport::WriteFileBytes(dir.file("list.py"), script);
  // Error output joins the listing, so a Python failure shows up in the mismatch.
  return testsupport::RunCommandOutput(testsupport::PythonPath() + " " + dir.file("list.py") + " " +
                                       path + " 2>&1");
}

TEST(CompoundFile, WrittenFilesReadBackHereAndInAnOutsideReader) {
  // Sizes around the mini-stream cutoff, an empty stream, and a stream big
  // enough that the sector table needs list sectors beyond the header's 109.
  const std::vector<std::vector<controls::document::stored::TCompoundStream>> cases = {
      {{"\x01"
        "CompObj",
        Pattern(76, 1)},
       {"\x01Ole", Pattern(20, 2)},
       {"\x01Ole10Native", Pattern(9000, 3)}},
      {{"A", ""}, {"b", Pattern(4095, 4)}, {"C", Pattern(4096, 5)}, {"dd", Pattern(63, 6)}},
      {{"Big", Pattern(8 * 1024 * 1024 + 17, 7)}, {"small", Pattern(1, 8)}},
  };
  // 4095 bytes still go to the mini stream, while 4096 get sectors of their own. The big stream
  // fills 16385 sectors of 512 bytes; a table sector lists 128 of them, so at least 129 table
  // sectors are needed, more than the header's 109.
  for (const auto &streams : cases) {
    const std::string file = controls::document::stored::WriteCompoundFile(kWordClass, streams);
    const controls::document::stored::TCompoundFileReader reader(file);
    EXPECT_EQ(reader.RootClass(), kWordClass);
    for (const controls::document::stored::TCompoundStream &s : streams)
      EXPECT_TRUE(reader.RootStream(s.Name) == s.Bytes) << s.Name;
    // A name that is not there gives no value; exceptions are kept for damage.
    EXPECT_EQ(reader.RootStream("missing"), std::nullopt);

    std::string expected = "00020906-0000-0000-C000-000000000046\n";
    std::vector<controls::document::stored::TCompoundStream> sorted = streams;
    // Plain byte order, as Python's sorted() gives: A, C, b, dd. The file's own directory order
    // does not matter here.
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.Name < b.Name; });
    for (const controls::document::stored::TCompoundStream &s : sorted) {
      std::string name = "'";
      for (unsigned char c : s.Name)
        name += c < 0x20 ? "\\x0" + std::string(1, "0123456789abcdef"[c]) : std::string(1, c);
      auto hex = [](std::string_view b) {
        static const char *d = "0123456789abcdef";
        std::string h;
        for (unsigned char c : b)
          h += std::string{d[c >> 4], d[c & 15]};
        return h;
      };
      // The last byte needs the check for empty: size() - 1 would wrap round and substr would
      // throw.
      expected += name + "' " + std::to_string(s.Bytes.size()) + " " +
                  hex(std::string_view(s.Bytes).substr(0, 1)) + " " +
                  hex(s.Bytes.empty() ? "" : std::string_view(s.Bytes).substr(s.Bytes.size() - 1)) +
                  "\n";
    }
    EXPECT_EQ(OutsideListing(file), expected);
  }
}

TEST(CompoundFile, NamesCompareWithoutAsciiCase) {
  const std::string file =
      controls::document::stored::WriteCompoundFile({}, {{"WordDocument", "x"}});
  EXPECT_EQ(controls::document::stored::TCompoundFileReader(file).RootStream("worddocument"), "x");
}

// Overwrites four bytes in place, so at + 4 must not pass the end of the string.
void Put32(std::string &s, std::size_t at, std::uint32_t v) {
  rtl::PutLE32(reinterpret_cast<unsigned char *>(s.data() + at), v);
}

TEST(CompoundFile, DamagedFilesAreRefusedNotFollowed) {
  // One stream in sectors of its own: header, table (sector 0), directory
  // (1), then the stream from sector 2 on.
  const std::string good =
      controls::document::stored::WriteCompoundFile({}, {{"S", Pattern(5000, 9)}});
  ASSERT_TRUE(controls::document::stored::TCompoundFileReader(good).RootStream("S") ==
              Pattern(5000, 9));
  // Sector n starts at 512 * (n + 1). Directory entries are 128 bytes long: the root comes first,
  // then the stream "S" at dir + 128.
  const std::size_t fat = 512, dir = 1024;
  struct Case {
    const char *what;
    std::function<void(std::string &)> damage;
  };
  // A table entry holds the number of the next sector, four bytes each. Writing 2 into entry 3
  // makes the stream run 2, 3, 2 and so on; 1 in entry 1 makes the directory follow itself. The
  // 5000 bytes end in sector 11, so 900 lies outside. A size of 100 falls below the 4096 cutoff
  // and sends the reader to a mini stream that this file does not have.
  const std::vector<Case> cases = {
      {"cut short", [](std::string &s) { s.resize(1500); }},
      {"no signature", [](std::string &s) { s[0] = 'X'; }},
      {"table count past the file", [](std::string &s) { Put32(s, 0x2C, 0x7FFFFFFF); }},
      {"table sector past the file", [](std::string &s) { Put32(s, 0x4C, 5000); }},
      {"stream chain loops", [&](std::string &s) { Put32(s, fat + 4 * 3, 2); }},
      {"stream chain leaves the file", [&](std::string &s) { Put32(s, fat + 4 * 3, 900); }},
      {"directory chain loops", [&](std::string &s) { Put32(s, fat + 4 * 1, 1); }},
      {"directory tree loops", [&](std::string &s) { Put32(s, dir + 128 + 0x44, 1); }},
      {"directory names a missing entry", [&](std::string &s) { Put32(s, dir + 0x4C, 77); }},
      {"stream larger than the file",
       [&](std::string &s) { Put32(s, dir + 128 + 0x78, 0x7FFFFFFF); }},
      {"mini stream named but missing", [&](std::string &s) { Put32(s, dir + 128 + 0x78, 100); }},
  };
  // Each case damages a fresh copy. The exception may come from the constructor or from a lookup,
  // so both stand inside the try.
  for (const Case &c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    try {
      const controls::document::stored::TCompoundFileReader reader(bytes);
      (void)reader.RootStream("S");
      (void)reader.RootStream("none"); // walks the whole tree
      ADD_FAILURE() << c.what << " was read";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, controls::document::stored::kDamagedDocumentText) << c.what;
    }
  }
}

} // namespace
