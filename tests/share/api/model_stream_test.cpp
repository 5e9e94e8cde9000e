/*
 * Pins the binary layout of model streams by comparing written bytes with literal ones and then
 * reading them back. Integers and doubles are stored low byte first, strings end with a zero byte,
 * and string lists start with a one-byte count. Font and line blocks pack flags into a byte and
 * leave out fields the flags already describe. Readers consume exactly their own bytes, so reads
 * must follow the order of the writes. Several tests run the same bytes through a memory stream
 * and a plain stream, since readers take a different path for each, and input that ends early must
 * raise EReadError.
 */
#include "taskmodel/model/model_stream.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace taskmodel {
namespace {

// Takes int rather than char because a braced 0xFE would be a narrowing error where char is
// signed. Zero bytes are kept, which a plain C string would cut off.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes)
    out += static_cast<char>(b);
  return out;
}

// A memory stream holding the bytes, positioned at the start.
struct TByteStream : rtl::TMemoryStream {
  // Writing leaves the position behind the last byte, so it is set back to 0 for reading.
  explicit TByteStream(const std::string &bytes = std::string()) {
    WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetPosition(0);
  }
  // Returns the bytes not yet read without moving the position.
  std::string Rest() {
    std::string all = DataString();
    return all.substr(static_cast<std::size_t>(Position()));
  }
};

TEST(ModelStream, ScalarsAreLittleEndian) {
  TByteStream out;
  WriteStreamInt(out, -2);
  WriteStreamDouble(out, 1.5);
  WriteStreamByte(out, 7);
  WriteIntPair(out, 1, 0x01020304);
  // -2 is FE FF FF FF; 1.5 is 3FF8000000000000 in hexadecimal, so its six zero bytes come first;
  // the pair is two plain integers in a row.
  EXPECT_EQ(out.DataString(), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8,
                                     0x3F, 7,    1,    0,    0, 0, 4, 3, 2, 1}));
  // The stream has one position for reading and writing, so it must be rewound before reading
  // back.
  out.SetPosition(0);
  EXPECT_EQ(ReadStreamInt(out), -2);
  EXPECT_EQ(ReadStreamDouble(out), 1.5);
  EXPECT_EQ(ReadStreamByte(out), 7);
  std::int32_t a = 0, b = 0;
  ReadIntPair(out, a, b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0x01020304);
}

// A stream that keeps its bytes to itself, as a file stream does: readers
// go through Read and Seek instead of scanning the bytes in place.
class TPlainStream : public rtl::TStream {
public:
  explicit TPlainStream(const std::string &bytes) : inner_(bytes) {}
  std::int64_t Read(void *buffer, std::int64_t count) override {
    return inner_.Read(buffer, count);
  }
  std::int64_t Write(const void *buffer, std::int64_t count) override {
    return inner_.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, rtl::TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  std::int64_t Size() override { return inner_.Size(); }
  void SetSize(std::int64_t size) override { inner_.SetSize(size); }

private:
  // Held as a member, because deriving from TByteStream would make this a memory stream too and
  // leave the other reading path untested.
  TByteStream inner_;
};

TEST(ModelStream, StringsEndWithOneZeroByte) {
  TByteStream out;
  WriteStreamString(out, "ab");
  WriteStreamString(out, "");
  WriteStreamString(out, "表");
  // The explicit length keeps the embedded zero bytes. The 7 counts 表 as two bytes, 2 + 1 + 1 + 2
  // + 1, so it depends on the encoding of narrow literals.
  EXPECT_EQ(out.DataString(), std::string("ab\0\0表\0", 7));

  // Reading stops right after each terminator, also for long strings that
  // span several blocks, whether the stream hands out its bytes in place or
  // not.
  std::string longText(700, 'x');
  // In order: "ab", an empty string, the long string, the integer 5, then a list with count 2
  // holding c and d. The integer right after the long string shows whether the reader stopped one
  // byte too early or too late.
  std::string bytes = std::string("ab\0\0", 4) + longText + std::string("\0", 1) +
                      Bytes({5, 0, 0, 0, 2, 'c', 0, 'd', 0});
  TByteStream memory(bytes);
  TPlainStream plain(bytes);
  // The casts give both pointers one type, which the braced list needs.
  for (rtl::TStream *in :
       {static_cast<rtl::TStream *>(&memory), static_cast<rtl::TStream *>(&plain)}) {
    EXPECT_EQ(ReadStreamString(*in), "ab");
    EXPECT_EQ(ReadStreamString(*in), "");
    EXPECT_EQ(ReadStreamString(*in), longText);
    EXPECT_EQ(ReadStreamInt(*in), 5);
    rtl::TStringList list;
    ReadStreamStrings(*in, list);
    EXPECT_EQ(list.Text(), "c\r\nd\r\n");
    EXPECT_EQ(in->Position(), in->Size());
    // At the end of the stream a string read raises an error; it doesn't return an empty string.
    EXPECT_THROW(ReadStreamString(*in), rtl::EReadError);
  }
  TPlainStream unterminated("abc");
  EXPECT_THROW(ReadStreamString(unterminated), rtl::EReadError);
}

TEST(ModelStream, TruncatedInputRaisesAClearError) {
  TByteStream unterminated("abc");
  EXPECT_THROW(ReadStreamString(unterminated), rtl::EReadError);
  TByteStream empty;
  EXPECT_THROW(ReadStreamString(empty), rtl::EReadError);
  TByteStream shortInt(Bytes({1, 2, 3}));
  // Caught by hand, since the message has to be looked at as well as the type.
  try {
    ReadStreamInt(shortInt);
    FAIL() << "no error";
  } catch (const rtl::Exception &e) {
    EXPECT_FALSE(e.Message.empty());
  }
  // A list whose count promises more strings than the stream holds.
  TByteStream shortList(Bytes({3, 'a', 0}));
  rtl::TStringList list;
  EXPECT_THROW(ReadStreamStrings(shortList, list), rtl::EReadError);
}

TEST(ModelStream, StringListsCountOneByte) {
  rtl::TStringList list;
  list.Add("a");
  list.Add("");
  list.Add("b");
  TByteStream out;
  WriteStreamStrings(out, list);
  // Count 3, then "a" and its zero, a lone zero for the empty item, and "b" with its zero: six
  // bytes.
  EXPECT_EQ(out.DataString(), std::string("\3a\0\0b\0", 6));
  out.SetPosition(0);
  rtl::TStringList back;
  // The old item must be gone afterwards: this reader replaces the list's contents.
  back.Add("old");
  ReadStreamStrings(out, back);
  EXPECT_EQ(back.Text(), list.Text());
  EXPECT_EQ(back.Count(), 3);
}

TEST(ModelStream, LongListsCarryTheRestInTheLastString) {
  // Writes and rereads a list, checks that nothing is left over, and reports the count byte
  // through strings. The cast to unsigned char matters because 255 would read as -1 from a signed
  // char.
  auto roundTrip = [](const rtl::TStringList &list, int &strings) {
    TByteStream out;
    WriteStreamStrings(out, list);
    out.SetPosition(0);
    strings = static_cast<unsigned char>(out.DataString()[0]);
    rtl::TStringList back;
    ReadStreamStrings(out, back);
    EXPECT_EQ(out.Rest(), "");
    return back;
  };
  rtl::TStringList list;
  // 300 items exceed the one-byte count. The first 254 get a string each, and the 255th string
  // carries the other 46, joined by CR LF.
  for (int i = 0; i < 300; ++i)
    list.Add("item" + std::to_string(i));
  // Item 0 has a string of its own, so its line break survives the trip.
  list.SetStrings(0, "two\r\nlines");
  int strings = 0;
  rtl::TStringList back = roundTrip(list, strings);
  EXPECT_EQ(strings, 255);
  ASSERT_EQ(back.Count(), 300);
  EXPECT_EQ(back[0], "two\r\nlines");
  EXPECT_EQ(back[299], "item299");

  // Past the 254th item a CR LF inside an item splits it.
  list.SetStrings(260, "x\r\ny");
  back = roundTrip(list, strings);
  ASSERT_EQ(back.Count(), 301);
  EXPECT_EQ(back[260], "x");
  EXPECT_EQ(back[261], "y");

  // With exactly 255 items the last string holds a single item, so nothing is joined or split.
  rtl::TStringList exact;
  for (int i = 0; i < 255; ++i)
    exact.Add(std::to_string(i));
  back = roundTrip(exact, strings);
  EXPECT_EQ(strings, 255);
  EXPECT_EQ(back.Count(), 255);
  EXPECT_EQ(back[254], "254");
}

// Items of fields come with the places of their first five separators and
// whether they hold the mark, the same whether the stream holds its bytes
// in place or not, past the 254th item too.
TEST(ModelStream, SplitItemsComeWithTheirSeparatorsAndMark) {
  rtl::TStringList list;
  // The literals are split because "\x02b" would be read as the one hexadecimal escape 2b.
  list.Add("a\x02"
           "b\x02"
           "c");
  list.Add("");
  std::string longItem(100, 'x');
  // Separators fall at 5, 14, 23 and so on up to 95, eleven in total, so the limit of five places
  // is exceeded. The mark at 70 lies behind the fifth separator at 41, so the search for it must
  // not stop there.
  for (std::size_t i = 5; i < longItem.size(); i += 9)
    longItem[i] = '\x02';
  longItem[70] = '\\';
  list.Add(longItem);
  // Odd numbers carry the mark and even ones don't, which gives both kinds on either side of the
  // 254th item.
  for (int i = 3; i < 300; ++i)
    list.Add(std::to_string(i) + "\x02" + (i % 2 ? "\\" : "") + "\x02z");
  TByteStream out;
  WriteStreamStrings(out, list);
  // Five extra bytes follow the list; they must still be unread at the end.
  const std::string bytes = out.DataString() + "after";

  TByteStream memory(bytes);
  TPlainStream plain(bytes);
  for (rtl::TStream *in :
       {static_cast<rtl::TStream *>(&memory), static_cast<rtl::TStream *>(&plain)}) {
    int counted = -1;
    int index = 0;
    ReadStreamSplitItems(
        *in, '\x02', '\\',
        [&](const TSplitStreamItem &item) {
          // A failed ASSERT leaves just this lambda, so the reader goes on to the next item.
          ASSERT_LT(index, list.Count());
          const std::string &wanted = list[index++];
          EXPECT_EQ(item.Text, wanted);
          std::size_t places[5] = {};
          // The expected places are computed afresh from the whole item, independently of how the
          // stream was cut into blocks.
          const int found = rtl::FindBytePlaces(wanted, '\x02', places, 5);
          ASSERT_EQ(item.Fields.Found, found) << wanted;
          EXPECT_TRUE(std::equal(places, places + found, item.Fields.Places)) << wanted;
          EXPECT_EQ(item.Fields.Marked, wanted.find('\\') != std::string::npos) << wanted;
        },
        [&](int count) { counted = count; });
    // The count callback gets the stored byte, 255, while the item callback runs 300 times because
    // the last string is split.
    EXPECT_EQ(counted, 255);
    EXPECT_EQ(index, list.Count());
    EXPECT_EQ(in->Size() - in->Position(), 5);
  }

  // The count promises two strings, but the second, b and a separator, has no closing zero.
  TByteStream unterminated(Bytes({2, 'a', 2, 0, 'b', 2}));
  TPlainStream plainUnterminated(unterminated.DataString());
  for (rtl::TStream *in : {static_cast<rtl::TStream *>(&unterminated),
                           static_cast<rtl::TStream *>(&plainUnterminated)})
    EXPECT_THROW(ReadStreamSplitItems(
                     *in, '\x02', '\\', [](const TSplitStreamItem &) {}, [](int) {}),
                 rtl::EReadError);
}

TEST(ModelStream, RectanglesAndFormulaPairs) {
  TByteStream out;
  WriteStreamRect(out, TRect{1, 2, 3, -1});
  WriteStreamExpPair(out, TExp{"A1+1", "hz"});
  // Four integers of four bytes, then two zero-ended strings: 4 + 1 + 2 + 1 = 8 bytes.
  EXPECT_EQ(out.DataString(), Bytes({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) +
                                  std::string("A1+1\0hz\0", 8));
  out.SetPosition(0);
  EXPECT_EQ(ReadStreamRect(out), (TRect{1, 2, 3, -1}));
  EXPECT_EQ(ReadStreamExpPair(out), (TExp{"A1+1", "hz"}));
}

TEST(ModelStream, FontBlocksWriteOnlyWhatDiffers) {
  rtl::TStringList names;
  names.Add("宋体");
  names.Add("黑体");
  // Fonts made field by field: GCC 12 at -O3 warns falsely
  // (-Wmaybe-uninitialized) about braced fonts inside a table of cases.
  auto makeFont = [](int size, std::uint8_t style, std::int32_t color, const char *name) {
    TCellFont f;
    f.Size = size;
    f.Style = style;
    f.Color = color;
    f.Name = name;
    return f;
  };
  // The first byte is the size; 300 is written as 20, not as its low byte 44. The second holds the
  // style bits plus 0x10 when the colour is 0 and left out, and 0x20 when the name is left out, as
  // for 宋体, the first in the list. Otherwise four colour bytes and one name byte follow: 1 for 黑体,
  // and 0 for 楷体, which isn't listed.
  struct Case {
    TCellFont font;
    std::string bytes;
  } cases[] = {
      {makeFont(300, fsBold, 0, "宋体"), Bytes({20, 0x31})},
      {makeFont(12, fsItalic, 0x0000FF, "黑体"), Bytes({12, 0x02, 0xFF, 0, 0, 0, 1})},
      {makeFont(9, fsUnderline | fsStrikeOut, 0, "楷体"), Bytes({9, 0x1C, 0})},
  };
  for (const Case &c : cases) {
    TByteStream out;
    WriteFontBlock(out, names, c.font);
    EXPECT_EQ(out.DataString(), c.bytes) << c.font.Size;
  }

  // Two blocks back to back, read into the same font, so values left from the first would show in
  // the second.
  TByteStream in(Bytes({12, 0x02, 0xFF, 0, 0, 0, 1, 20, 0x31}));
  TCellFont font;
  EXPECT_EQ(ReadFontBlock(in, font), 1);
  EXPECT_EQ(font.Size, 12);
  EXPECT_EQ(font.Style, fsItalic);
  EXPECT_EQ(font.Color, 0xFF);
  // -1 reports that the block names no font; the colour it leaves out must be set to 0, not stay
  // at 0xFF.
  EXPECT_EQ(ReadFontBlock(in, font), -1);
  EXPECT_EQ(font.Size, 20);
  EXPECT_EQ(font.Style, fsBold);
  EXPECT_EQ(font.Color, 0);

  // A block cut inside its colour leaves the font as it was.
  TByteStream cut(Bytes({14, 0x01, 0xFF, 0}));
  EXPECT_THROW(ReadFontBlock(cut, font), rtl::EReadError);
  EXPECT_EQ(font.Size, 20);
}

TEST(ModelStream, LineRecordsAndDiagonals) {
  TLineRecord line;
  // Changed first, so the comparison shows that InitLineRecord really sets the fields.
  line.Width = 9;
  InitLineRecord(line);
  EXPECT_EQ(line, (TLineRecord{0, 0, 5}));
  // The low four bits of the first byte hold the third member, at most 15. Bit 0x10 says the
  // second member is 1 and left out, bit 0x20 that the first is 0 and left out. So {0, 0, 5} gives
  // 0x25 and then a 0 for the second member, while {0x123456, 2, 3} sets neither bit and writes
  // both.
  struct Case {
    TLineRecord line;
    std::string bytes;
  } cases[] = {
      {{0, 1, 0}, Bytes({0x30})},
      {{0, 0, 5}, Bytes({0x25, 0})},
      {{0x123456, 2, 3}, Bytes({0x03, 2, 0x56, 0x34, 0x12, 0})},
      {{0x10, 1, 15}, Bytes({0x1F, 0x10, 0, 0, 0})},
  };
  for (const Case &c : cases) {
    TByteStream out;
    WriteLineBlock(out, c.line);
    EXPECT_EQ(out.DataString(), c.bytes);
    out.SetPosition(0);
    TLineRecord back;
    ReadLineBlock(out, back);
    EXPECT_EQ(back, c.line);
  }

  TByteStream out;
  // The position takes two bytes, low one first, and a normal line block follows it.
  WriteDiagonalLine(out, 0x0102, TLineRecord{0, 1, 0});
  // The label is a zero-ended text followed by two doubles; 0.5 ends in E0 3F and 0.25 in D0 3F.
  WriteDiagonalLabel(out, TBiasLabelInfo{"项目", 0.5, 0.25});
  EXPECT_EQ(out.DataString(),
            Bytes({2, 1, 0x30}) + std::string("项目\0", 5) +
                Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));
  out.SetPosition(0);
  std::int16_t position = 0;
  ReadDiagonalLine(out, position, line);
  EXPECT_EQ(position, 0x0102);
  EXPECT_EQ(line, (TLineRecord{0, 1, 0}));
  TBiasLabelInfo label;
  ReadDiagonalLabel(out, label);
  EXPECT_EQ(label, (TBiasLabelInfo{"项目", 0.5, 0.25}));
}

} // namespace
} // namespace taskmodel
