/*
 * Turns the model's strings, lists, fonts, lines and labels into bytes and back. Larger records
 * are built from the byte, integer, double and string primitives, and nothing in the stream names
 * a field, so each reader must take the fields in exactly the order its writer puts them. Flag
 * bytes tell the reader which optional fields follow. Record readers gather into locals and assign
 * their target only after the last read, which is what keeps the target whole when a read throws.
 */
#include "taskmodel/model/model_stream.h"

#include <cstring>
#include <string_view>

#include "common/files/stream_lines.h"
#include "platform/rtl/exception.h"

namespace taskmodel {

namespace {

const char *const kUnterminatedStringText = "读取数据流出错：字符串没有结尾";

const char *const kCountTooLargeText = "读取数据流出错：个数超出了数据的长度";

// ForEachJoinedStreamItem splits on the same two bytes, so both must change together.
const char kCrLf[] = "\r\n";

} // namespace

void WriteStreamByte(rtl::TStream &stream, std::uint8_t value) {
  stream.WriteBuffer(&value, 1);
}

void WriteStreamInt(rtl::TStream &stream, std::int32_t value) {
  rtl::WriteLE32(stream, static_cast<std::uint32_t>(value));
}

void WriteStreamDouble(rtl::TStream &stream, double value) {
  rtl::WriteLEDouble(stream, value);
}

double ReadStreamDouble(rtl::TStream &stream) {
  return rtl::ReadLEDouble(stream);
}

// Dividing the remaining bytes avoids the overflow that count times size could cause. With 10
// bytes left and 4 per entry, a count of 2 passes and 3 raises. A count of 0 passes without
// dividing; for other counts minEntryBytes must not be 0.
void CheckStreamCount(rtl::TStream &stream, std::int32_t count, int minEntryBytes) {
  if (count < 0 || (count > 0 && (stream.Size() - stream.Position()) / minEntryBytes < count))
    throw rtl::EReadError(kCountTooLargeText);
}

void WriteStreamString(rtl::TStream &stream, const std::string &text) {
  common::WriteZeroTermText(stream, text);
}

// Reads up to 256 bytes at a time, which usually runs past the end of the string, so the stream
// must be able to seek backwards. The returned view points into scratch, which holds a partial
// text if the read throws.
std::string_view ReadStreamStringViewInBlocks(rtl::TStream &stream, std::string &scratch) {
  scratch.clear();
  char block[256];
  for (;;) {
    std::int64_t got = stream.Read(block, sizeof block);
    if (got <= 0)
      throw rtl::EReadError(kUnterminatedStringText);
    const void *nul = std::memchr(block, 0, static_cast<std::size_t>(got));
    if (nul != nullptr) {
      auto length = static_cast<const char *>(nul) - block;
      scratch.append(block, static_cast<std::size_t>(length));
      // With 10 bytes read and the zero byte at offset 3, excess is 6; stepping back 6 leaves the
      // stream just after the zero byte, where the next field starts.
      std::int64_t excess = got - length - 1;
      if (excess > 0)
        stream.Seek(-excess, rtl::soFromCurrent);
      return scratch;
    }
    scratch.append(block, static_cast<std::size_t>(got));
  }
}

// Reads into its own scratch, not into text, so that a missing end byte leaves text unchanged.
void ReadStreamStringToInBlocks(rtl::TStream &stream, std::string &text) {
  std::string scratch;
  ReadStreamStringViewInBlocks(stream, scratch);
  text = std::move(scratch);
}

std::string ReadStreamString(rtl::TStream &stream) {
  std::string text;
  ReadStreamStringTo(stream, text);
  return text;
}

void WriteStreamStrings(rtl::TStream &stream, const rtl::TStringList &list) {
  // With 254 items the count is 254 and the loop writes them all. With 255 or more the count stays
  // 255, the loop writes the first 254, and one last string takes the others: for 300 items, those
  // at index 254 to 299.
  int count = list.Count() < 255 ? list.Count() : 255;
  WriteStreamByte(stream, static_cast<std::uint8_t>(count));
  for (int i = 0; i < count && i < 254; ++i)
    WriteStreamString(stream, list[i]);
  if (count == 255) {
    // One byte counts at most 255 strings: the last one carries the rest.
    std::string rest;
    for (int i = 254; i < list.Count(); ++i) {
      if (i > 254)
        rest += kCrLf;
      rest += list[i];
    }
    WriteStreamString(stream, rest);
  }
}

// The count only reserves room; the last stored string can add many more items than it says.
void ReadStreamStrings(rtl::TStream &stream, rtl::TStringList &list) {
  list.Clear();
  ReadStreamStringItems(
      stream, [&list](std::string_view item) { list.Add(item); },
      [&list](int count) { list.SetCapacity(count); });
}

void WriteIntPair(rtl::TStream &stream, std::int32_t first, std::int32_t second) {
  WriteStreamInt(stream, first);
  WriteStreamInt(stream, second);
}

// Both numbers are read before either is assigned, so a stream ending between them changes
// neither.
void ReadIntPair(rtl::TStream &stream, std::int32_t &first, std::int32_t &second) {
  std::int32_t a = ReadStreamInt(stream);
  std::int32_t b = ReadStreamInt(stream);
  first = a;
  second = b;
}

void WriteStreamRect(rtl::TStream &stream, const TRect &rect) {
  WriteStreamInt(stream, rect.Left);
  WriteStreamInt(stream, rect.Top);
  WriteStreamInt(stream, rect.Right);
  WriteStreamInt(stream, rect.Bottom);
}

TRect ReadStreamRect(rtl::TStream &stream) {
  TRect rect;
  rect.Left = ReadStreamInt(stream);
  rect.Top = ReadStreamInt(stream);
  rect.Right = ReadStreamInt(stream);
  rect.Bottom = ReadStreamInt(stream);
  return rect;
}

void WriteStreamExpPair(rtl::TStream &stream, const TExp &exp) {
  WriteStreamString(stream, exp.zzexp);
  WriteStreamString(stream, exp.hzexp);
}

TExp ReadStreamExpPair(rtl::TStream &stream) {
  TExp exp;
  exp.zzexp = ReadStreamString(stream);
  exp.hzexp = ReadStreamString(stream);
  return exp;
}

namespace {
// Flags for the high half of a flag byte, whose low four bits hold the style. Fonts and lines use
// the same two bits with different meanings, so the constants are not interchangeable.
constexpr std::uint8_t kFontBlack = 0x10;
constexpr std::uint8_t kFontDefaultName = 0x20;
constexpr std::uint8_t kLineWidthOne = 0x10;
constexpr std::uint8_t kLineBlack = 0x20;
} // namespace

// A bold, black, size 9 font with the default name takes two bytes: 9, then 0x31 (bold 1, black
// 0x10, default name 0x20). Any other colour adds four bytes and any other name adds one.
void WriteFontBlock(rtl::TStream &stream, const rtl::TStringList &fontNames,
                    const TCellFont &font) {
  WriteStreamByte(stream, static_cast<std::uint8_t>(font.Size >= 256 ? 20 : font.Size));
  std::uint8_t flags = font.Style & 0x0F;
  if (font.Color == 0)
    flags |= kFontBlack;
  if (font.Name == DefaultCellFontName)
    flags |= kFontDefaultName;
  WriteStreamByte(stream, flags);
  if ((flags & kFontBlack) == 0)
    WriteStreamInt(stream, font.Color);
  if ((flags & kFontDefaultName) == 0) {
    // The name should be in fontNames before the font is written: an unlisted one is stored as 0,
    // the same byte as the first name in the list.
    int index = fontNames.IndexOf(font.Name);
    WriteStreamByte(stream, static_cast<std::uint8_t>(index < 0 || index > 255 ? 0 : index));
  }
}

// Never touches font.Name, even when it returns -1; setting the name is left to the caller.
int ReadFontBlock(rtl::TStream &stream, TCellFont &font) {
  int size = ReadStreamByte(stream);
  std::uint8_t flags = ReadStreamByte(stream);
  // Colour comes before the name index, as written; a field whose flag is set takes no bytes and
  // must not be read.
  std::int32_t color = (flags & kFontBlack) ? 0 : ReadStreamInt(stream);
  int index = (flags & kFontDefaultName) ? -1 : ReadStreamByte(stream);
  font.Size = size;
  font.Style = flags & 0x0F;
  font.Color = color;
  return index;
}

// Gives style 5, width 0 and colour 0, which means no line.
void InitLineRecord(TLineRecord &line) {
  line = TLineRecord();
}

// A black line of width 1 and style 0 is the single byte 0x30. An untouched TLineRecord takes two,
// 0x25 and a width of 0, since only width 1 is left out.
void WriteLineBlock(rtl::TStream &stream, const TLineRecord &line) {
  std::uint8_t flags = line.Style & 0x0F;
  if (line.Width == 1)
    flags |= kLineWidthOne;
  if (line.Color == 0)
    flags |= kLineBlack;
  WriteStreamByte(stream, flags);
  if ((flags & kLineWidthOne) == 0)
    WriteStreamByte(stream, line.Width);
  if ((flags & kLineBlack) == 0)
    WriteStreamInt(stream, line.Color);
}

void ReadLineBlock(rtl::TStream &stream, TLineRecord &line) {
  std::uint8_t flags = ReadStreamByte(stream);
  std::uint8_t width = (flags & kLineWidthOne) ? 1 : ReadStreamByte(stream);
  std::int32_t color = (flags & kLineBlack) ? 0 : ReadStreamInt(stream);
  line.Style = flags & 0x0F;
  line.Width = width;
  line.Color = color;
}

// A negative position survives the unsigned cast: -1 is stored as FF FF, and the reader's cast
// back to int16_t gives -1 again.
void WriteDiagonalLine(rtl::TStream &stream, std::int16_t position, const TLineRecord &line) {
  rtl::WriteLE16(stream, static_cast<std::uint16_t>(position));
  WriteLineBlock(stream, line);
}

void ReadDiagonalLine(rtl::TStream &stream, std::int16_t &position, TLineRecord &line) {
  auto code = static_cast<std::int16_t>(rtl::ReadLE16(stream));
  // The local record keeps position and line in step: neither changes unless the whole line block
  // could be read.
  TLineRecord record;
  ReadLineBlock(stream, record);
  position = code;
  line = record;
}

void WriteDiagonalLabel(rtl::TStream &stream, const TBiasLabelInfo &label) {
  WriteStreamString(stream, label.Text);
  WriteStreamDouble(stream, label.XRate);
  WriteStreamDouble(stream, label.YRate);
}

// Text, XRate and YRate reach the label together or not at all.
void ReadDiagonalLabel(rtl::TStream &stream, TBiasLabelInfo &label) {
  TBiasLabelInfo read;
  read.Text = ReadStreamString(stream);
  read.XRate = ReadStreamDouble(stream);
  read.YRate = ReadStreamDouble(stream);
  label = read;
}

} // namespace taskmodel
