// Byte forms of the model's stream primitives: the fields that the task
// parameter file, the report files and the undo snapshots are written with.
//
// Forms (numbers little-endian): a string is its GBK bytes and one byte 0;
// a string list is a count byte (at most 255) and that many strings, the
// 255th holding items 255 to the last joined by CR LF; an integer is 4
// bytes signed, a double 8 bytes; font blocks and line records are flag
// bytes followed only by the fields that differ from their usual values.
// These limits are what stored files hold and are kept as they are: a font
// size of 256 or more is written as 20, a font-name position past 255 as 0,
// and list items past 254 that hold CR LF come back split.
//
// Readers take exactly the bytes the writer wrote; a stream that ends early
// raises rtl::EReadError with a message for the user. Record readers then
// leave their target as it was; a string list keeps the items read so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/byte_order.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"

namespace taskmodel {

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TRect &) const = default;
};

// A formula as its source text and its compiled form.
struct TExp {
  std::string zzexp;
  std::string hzexp;
  bool operator==(const TExp &) const = default;
};

// Font style bits, as stored in the font block's flags.
enum : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The font of a cell as far as the report file keeps it.
struct TCellFont {
  int Size = 9;
  std::uint8_t Style = 0; // fsBold | fsItalic | ...
  std::int32_t Color = 0;
  std::string Name = "宋体";
  bool operator==(const TCellFont &) const = default;
};

// A cell border or diagonal line. Style 5 means no line.
struct TLineRecord {
  std::int32_t Color = 0;
  std::uint8_t Width = 0;
  std::uint8_t Style = 5;
  bool operator==(const TLineRecord &) const = default;
};

// One diagonal-header label: its text and its position as fractions of the
// cell's width and height.
struct TBiasLabelInfo {
  std::string Text;
  double XRate = 0;
  double YRate = 0;
  bool operator==(const TBiasLabelInfo &) const = default;
};

// The default font name, which font blocks do not write.
inline constexpr const char *DefaultCellFontName = "宋体";

void WriteStreamByte(rtl::TStream &stream, std::uint8_t value);
// Inline: stored records are read a byte at a time.
inline std::uint8_t ReadStreamByte(rtl::TStream &stream) {
  std::uint8_t value;
  stream.ReadBuffer(&value, 1);
  return value;
}
void WriteStreamInt(rtl::TStream &stream, std::int32_t value);
// Moved whole, as rtl::ReadLE32; inline, as cell records are read a
// number at a time.
inline std::int32_t ReadStreamInt(rtl::TStream &stream) {
  unsigned char bytes[4];
  stream.ReadBuffer(bytes, sizeof bytes);
  return static_cast<std::int32_t>(rtl::GetLE32(bytes));
}
void WriteStreamDouble(rtl::TStream &stream, double value);
double ReadStreamDouble(rtl::TStream &stream);

// Raises rtl::EReadError when a count read from the stream is negative or
// more entries than the rest of the stream could hold at minEntryBytes
// each, so that nothing is made for a damaged count.
void CheckStreamCount(rtl::TStream &stream, std::int32_t count, int minEntryBytes);

void WriteStreamString(rtl::TStream &stream, const std::string &text);
std::string ReadStreamString(rtl::TStream &stream);
// The two readers below when the bytes in memory end before the string
// does (a file stream's read-ahead): the string read on in blocks.
std::string_view ReadStreamStringViewInBlocks(rtl::TStream &stream, std::string &scratch);
void ReadStreamStringToInBlocks(rtl::TStream &stream, std::string &text);
// The next string without a copy: a view into the stream's own bytes where
// it holds them in memory, else read into `scratch` in blocks (what follows
// the end byte is given back). Valid until the stream or `scratch` changes.
// Inline, as files are read a short string at a time.
inline std::string_view ReadStreamStringView(rtl::TStream &stream, std::string &scratch) {
  const std::string_view rest = stream.BytesInPlace();
  const std::size_t nul = rtl::FindByte(rest, '\0');
  if (nul == std::string_view::npos)
    return ReadStreamStringViewInBlocks(stream, scratch);
  stream.SkipInPlace(nul + 1);
  return rest.substr(0, nul);
}
// The same into an existing string, reusing its room (no temporary string
// for the many short items of a file). On an error `text` is unchanged.
inline void ReadStreamStringTo(rtl::TStream &stream, std::string &text) {
  const std::string_view rest = stream.BytesInPlace();
  const std::size_t nul = rtl::FindByte(rest, '\0');
  if (nul == std::string_view::npos)
    return ReadStreamStringToInBlocks(stream, text);
  if (nul == 0)
    text.clear(); // most stored strings of a record are empty
  else
    text.assign(rest.data(), nul);
  stream.SkipInPlace(nul + 1);
}

void WriteStreamStrings(rtl::TStream &stream, const rtl::TStringList &list);
// Clears the list first.
void ReadStreamStrings(rtl::TStream &stream, rtl::TStringList &list);
// The items a list's 255th string carries, joined by CR LF, each handed
// to `each`.
template <class Each> void ForEachJoinedStreamItem(std::string_view joined, Each &&each) {
  std::size_t start = 0;
  while (start < joined.size()) {
    std::size_t end = joined.find("\r\n", start);
    if (end == std::string_view::npos)
      end = joined.size();
    each(joined.substr(start, end - start));
    start = end + 2;
  }
}
// Hands every item of a stored list to `each` in order, without building a
// list; a view lives only for its call. `counted` first gets the stored
// count byte (the items may be more, past the 254th), which is also
// returned. `inPlace`, when given, may take one of the first 254 items
// itself, returning true when it did.
template <class Each, class Counted, class InPlace>
int ReadStreamStringItems(rtl::TStream &stream, Each &&each, Counted &&counted, InPlace &&inPlace) {
  const int count = ReadStreamByte(stream);
  counted(count);
  std::string scratch;
  for (int i = 0; i < count; ++i) {
    if (i < 254 && inPlace())
      continue;
    const std::string_view item = ReadStreamStringView(stream, scratch);
    if (i < 254)
      each(item);
    else
      ForEachJoinedStreamItem(item, each);
  }
  return count;
}
template <class Each, class Counted>
int ReadStreamStringItems(rtl::TStream &stream, Each &&each, Counted &&counted) {
  return ReadStreamStringItems(stream, each, counted, [] { return false; });
}
template <class Each> int ReadStreamStringItems(rtl::TStream &stream, Each &&each) {
  return ReadStreamStringItems(stream, each, [](int) {});
}
// A stored list item and what one pass over it found (its end, when the
// stream held it in place, is its size).
struct TSplitStreamItem {
  std::string_view Text;
  rtl::TFieldsScan Fields;
};
// ReadStreamStringItems for items made of fields: each item comes with the
// places of its first five `separator` bytes and whether it holds a `mark`
// byte, found in the same pass as its end where the stream holds its bytes
// in memory. `each` gets a TSplitStreamItem.
template <class Each, class Counted>
int ReadStreamSplitItems(rtl::TStream &stream, char separator, char mark, Each &&each,
                         Counted &&counted) {
  TSplitStreamItem split;
  auto scanAndHand = [&split, &each, separator, mark](std::string_view item) {
    split.Text = item;
    rtl::ScanFields(item, '\0', separator, mark, split.Fields);
    each(static_cast<const TSplitStreamItem &>(split));
  };
  auto inPlace = [&stream, &split, &each, separator, mark] {
    const std::string_view rest = stream.BytesInPlace();
    rtl::ScanFields(rest, '\0', separator, mark, split.Fields);
    if (split.Fields.End == std::string_view::npos)
      return false;
    split.Text = rest.substr(0, split.Fields.End);
    stream.SkipInPlace(split.Fields.End + 1);
    each(static_cast<const TSplitStreamItem &>(split));
    return true;
  };
  return ReadStreamStringItems(stream, scanAndHand, counted, inPlace);
}

void WriteIntPair(rtl::TStream &stream, std::int32_t first, std::int32_t second);
void ReadIntPair(rtl::TStream &stream, std::int32_t &first, std::int32_t &second);
void WriteStreamRect(rtl::TStream &stream, const TRect &rect);
TRect ReadStreamRect(rtl::TStream &stream);
void WriteStreamExpPair(rtl::TStream &stream, const TExp &exp);
TExp ReadStreamExpPair(rtl::TStream &stream);

// `fontNames` is the owning report's list of font names, which the name
// index points into.
void WriteFontBlock(rtl::TStream &stream, const rtl::TStringList &fontNames, const TCellFont &font);
// Sets size, style and colour on the font and returns the name index, or -1
// when the block says the font is the default one. The caller looks the
// index up in the report's font names; an index outside them means the
// default font.
int ReadFontBlock(rtl::TStream &stream, TCellFont &font);

void InitLineRecord(TLineRecord &line);
void WriteLineBlock(rtl::TStream &stream, const TLineRecord &line);
void ReadLineBlock(rtl::TStream &stream, TLineRecord &line);

void WriteDiagonalLine(rtl::TStream &stream, std::int16_t position, const TLineRecord &line);
void ReadDiagonalLine(rtl::TStream &stream, std::int16_t &position, TLineRecord &line);
void WriteDiagonalLabel(rtl::TStream &stream, const TBiasLabelInfo &label);
void ReadDiagonalLabel(rtl::TStream &stream, TBiasLabelInfo &label);

} // namespace taskmodel
