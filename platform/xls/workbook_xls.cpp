// The .xls form: BIFF8 (and the older BIFF5) records in the "Workbook"
// (or "Book") stream of a compound file, read by the project's own
// readers. Every length a record declares is checked against the record's
// bytes before anything is taken from them.
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "platform/fs/compound_file.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/byte_order.h"
#include "platform/xls/workbook_reader.h"

namespace xls::detail {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilePass = 0x002F,
                        kCodePage = 0x0042, kDateMode = 0x0022, kFormat = 0x041E, kXf = 0x00E0,
                        kBoundSheet = 0x0085, kSst = 0x00FC, kLabelSst = 0x00FD, kLabel = 0x0204,
                        kRString = 0x00D6, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD,
                        kBoolErr = 0x0205, kFormula = 0x0006, kString = 0x0207;
// Records of the layout.
constexpr std::uint16_t kFont = 0x0031, kPalette = 0x0092, kDimensions = 0x0200, kRow = 0x0208,
                        kColInfo = 0x007D, kDefColWidth = 0x0055, kStandardWidth = 0x0099,
                        kDefaultRowHeight = 0x0225, kMergedCells = 0x00E5, kBlank = 0x0201,
                        kMulBlank = 0x00BE;
// The format's bounds.
constexpr int kXlsRows = 65536, kXlsColumns = 256;
// Row heights in twentieths of a point, at most 409.5 points.
constexpr std::uint16_t kMaxTwips = 8190;
// Palette numbers the system gives: the window's text and background.
constexpr std::uint16_t kSystemBackground = 0x41;
constexpr std::uint16_t kBiff8 = 0x0600, kBiff5 = 0x0500;
constexpr std::uint16_t kGbkCodePage = 936;

struct TDamaged {};

// One record's body with the bodies of the CONTINUE records after it, read
// as one run of bytes. A string's characters that go on in the next part
// start it with a fresh flags byte.
class TRecordBytes {
public:
  std::uint16_t Type = 0;
  std::vector<std::string_view> Parts;

  std::size_t Size() const { return Parts.empty() ? 0 : Parts[0].size(); }
  bool AtEnd() {
    while (part_ < Parts.size() && at_ == Parts[part_].size() && part_ + 1 < Parts.size()) {
      ++part_;
      at_ = 0;
    }
    return part_ >= Parts.size() || at_ == Parts[part_].size();
  }
  void Take(std::size_t n, std::string &out) {
    out.clear();
    while (out.size() < n) {
      if (AtEnd())
        throw TDamaged();
      const std::size_t now = std::min(n - out.size(), Parts[part_].size() - at_);
      out.append(Parts[part_].substr(at_, now));
      at_ += now;
    }
  }
  void Skip(std::uint64_t n) {
    while (n > 0) {
      if (AtEnd())
        throw TDamaged();
      const std::size_t now = std::size_t(std::min<std::uint64_t>(n, Parts[part_].size() - at_));
      at_ += now;
      n -= now;
    }
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Fixed(1)[0]); }
  std::uint16_t U16() { return rtl::GetLE16(Bytes(2)); }
  std::uint32_t U32() { return rtl::GetLE32(Bytes(4)); }
  double Double() { return rtl::GetLEDouble(Bytes(8)); }

  // BIFF8's string: a count of characters (one or two bytes), flags, the
  // counts of rich runs and of extra bytes, the characters, then the runs
  // and extra bytes, skipped. Gives UTF-8.
  std::string UnicodeString(bool wideCount) {
    const std::size_t count = wideCount ? U16() : U8();
    std::uint8_t flags = U8();
    const std::size_t runs = (flags & 0x08) ? U16() : 0;
    const std::uint32_t extra = (flags & 0x04) ? U32() : 0;
    std::u16string chars;
    while (chars.size() < count) {
      if (at_ == Parts[part_].size()) {
        if (part_ + 1 >= Parts.size())
          throw TDamaged();
        ++part_;
        at_ = 0;
        flags = U8();
      }
      const std::size_t width = (flags & 0x01) ? 2 : 1;
      const std::size_t fit = (Parts[part_].size() - at_) / width;
      if (fit == 0)
        throw TDamaged();
      const std::size_t now = std::min(count - chars.size(), fit);
      const char *p = Parts[part_].data() + at_;
      for (std::size_t i = 0; i < now; ++i)
        chars += width == 2
                     ? char16_t(rtl::GetLE16(reinterpret_cast<const unsigned char *>(p + 2 * i)))
                     : char16_t(static_cast<unsigned char>(p[i]));
      at_ += now * width;
    }
    Skip(std::uint64_t(runs) * 4 + extra);
    return Utf8Of(chars);
  }
  // BIFF5's string: a count of bytes and the bytes in the workbook's code
  // page. Gives UTF-8.
  std::string ByteString(bool wideCount, std::uint16_t codePage) {
    const std::size_t count = wideCount ? U16() : U8();
    std::string bytes;
    Take(count, bytes);
    if (codePage == kGbkCodePage)
      return gbk::ToUtf8(bytes);
    std::u16string chars;
    for (const char c : bytes)
      chars += char16_t(static_cast<unsigned char>(c));
    return Utf8Of(chars);
  }

private:
  const unsigned char *Bytes(std::size_t n) {
    return reinterpret_cast<const unsigned char *>(Fixed(n).data());
  }
  const std::string &Fixed(std::size_t n) {
    Take(n, scratch_);
    return scratch_;
  }
  static std::string Utf8Of(const std::u16string &chars) {
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      char32_t c = chars[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 &&
          chars[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00);
      else if (c >= 0xD800 && c < 0xE000)
        c = 0xFFFD; // half of a pair
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  std::size_t part_ = 0, at_ = 0;
  std::string scratch_;
};

// The records of a stream from a place, each with its continuations.
class TRecordStream {
public:
  TRecordStream(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}

  bool Next(TRecordBytes &record) {
    if (at_ + 4 > stream_.size())
      return false;
    record = TRecordBytes();
    record.Type = Head(at_);
    record.Parts.push_back(Body());
    while (at_ + 4 <= stream_.size() && Head(at_) == kContinue && record.Type != kContinue)
      record.Parts.push_back(Body());
    return true;
  }

private:
  std::uint16_t Head(std::size_t at) const {
    return rtl::GetLE16(reinterpret_cast<const unsigned char *>(stream_.data() + at));
  }
  std::string_view Body() {
    const std::size_t size = Head(at_ + 2);
    if (size > stream_.size() - at_ - 4)
      throw TDamaged();
    const std::string_view body = stream_.substr(at_ + 4, size);
    at_ += 4 + size;
    return body;
  }

  std::string_view stream_;
  std::size_t at_;
};

double RkNumber(std::uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

std::string ErrorText(std::uint8_t code) {
  switch (code) {
  case 0x00:
    return "#NULL!";
  case 0x07:
    return "#DIV/0!";
  case 0x0F:
    return "#VALUE!";
  case 0x17:
    return "#REF!";
  case 0x1D:
    return "#NAME?";
  case 0x24:
    return "#NUM!";
  default:
    return "#N/A";
  }
}

struct TSheetPlace {
  std::string Name;
  std::uint32_t At = 0;
};

// A cell format as the XF record gives it; colours are palette numbers,
// resolved when the palette is known (it comes after the formats).
struct TRawXf {
  std::uint16_t Font = 0;
  std::uint8_t Horizontal = 0, Vertical = 2;
  bool Wrap = false, Shrink = false, Stacked = false;
  int Rotation = 0;
  std::array<std::uint8_t, 4> Lines{}; // left, top, right, bottom
  std::array<std::uint16_t, 4> LineColors{};
  std::uint8_t Diagonal = 0, DiagonalLine = 0;
  std::uint16_t DiagonalColor = 0;
  std::uint8_t Pattern = 0;
  std::uint16_t FillColor = 0;
};

struct TRawFont {
  TXlsFont Font;
  std::uint16_t Color = 0x7FFF;
};

std::uint8_t LineStyleOf(unsigned code) {
  // Codes past the last style draw as a thin line.
  return code <= lsSlantDashDot ? static_cast<std::uint8_t>(code) : std::uint8_t{lsThin};
}

THorzAlign HorizontalOf(unsigned code) {
  static constexpr THorzAlign codes[] = {
      THorzAlign::General, THorzAlign::Left,    THorzAlign::Centre,       THorzAlign::Right,
      THorzAlign::Fill,    THorzAlign::Justify, THorzAlign::CentreAcross, THorzAlign::Distributed};
  return codes[code & 7];
}

TVertAlign VerticalOf(unsigned code) {
  static constexpr TVertAlign codes[] = {TVertAlign::Top, TVertAlign::Centre, TVertAlign::Bottom,
                                         TVertAlign::Justify, TVertAlign::Distributed};
  return code < 5 ? codes[code] : TVertAlign::Bottom;
}

class TBiffReader {
public:
  TBiffReader(std::string_view stream, const std::string &shown, bool layout)
      : stream_(stream), shown_(shown), layout_(layout) {}

  TReadBook Read() {
    ReadGlobals();
    TReadBook book;
    for (const TSheetPlace &sheet : sheets_) {
      sheet_ = TSheetLayout();
      // What a sheet without its own defaults shows: rows of 255
      // twentieths of a point, columns of 8 digits.
      sheet_.DefaultRowHeight = 12.75;
      sheet_.DefaultColumnWidth = 64 / 7.0;
      standardWidth_ = false;
      std::vector<TReadCell> cells = ReadSheet(sheet.At);
      book.Sheets().emplace_back(gbk::FromUtf8(sheet.Name), std::move(cells));
      if (layout_) {
        sheet_.Styles = styles_;
        // The default cell format of the file format's own.
        sheet_.DefaultStyle = styles_.size() > 15 ? 15 : 0;
        if (styles_.empty())
          sheet_.Styles.push_back(DefaultStyle());
        if (!SettleLayout(sheet_))
          throw TDamaged();
        book.Sheets().back().Layout() = std::move(sheet_);
      }
    }
    return book;
  }

private:
  std::string Text(TRecordBytes &r, bool wideCount) {
    return biff8_ ? r.UnicodeString(wideCount) : r.ByteString(wideCount, codePage_);
  }

  void ReadGlobals() {
    TRecordStream records(stream_, 0);
    TRecordBytes r;
    if (!records.Next(r) || r.Type != kBof || r.Size() < 4)
      throw TDamaged();
    const std::uint16_t version = r.U16();
    if (version != kBiff8 && version != kBiff5)
      Refuse(shown_, "不是能读取的Excel版本。");
    biff8_ = version == kBiff8;
    std::vector<std::uint16_t> formatOfXf;
    std::map<std::uint16_t, std::string> formats;
    bool date1904 = false;
    while (records.Next(r)) {
      switch (r.Type) {
      case kEof:
        if (layout_)
          ResolveStyles();
        if (date1904)
          for (const std::uint16_t id : formatOfXf) {
            const auto code = formats.find(id);
            dateXfs_.push_back(
                IsDateFormat(id, code == formats.end() ? std::string() : code->second));
          }
        return;
      case kFilePass:
        Refuse(shown_, "文件已加密。");
      case kCodePage:
        codePage_ = r.U16();
        break;
      case kDateMode:
        date1904 = r.U16() == 1;
        break;
      case kFormat: {
        const std::uint16_t id = r.U16();
        formats[id] = Text(r, biff8_);
        break;
      }
      case kXf:
        if (layout_) {
          std::uint16_t format = 0;
          xfs_.push_back(biff8_ ? Biff8Xf(r, format) : Biff5Xf(r, format));
          formatOfXf.push_back(format);
          break;
        }
        r.Skip(2);
        formatOfXf.push_back(r.U16());
        break;
      case kFont:
        if (layout_)
          fonts_.push_back(Font(r));
        break;
      case kPalette:
        if (layout_)
          ReadPalette(r);
        break;
      case kBoundSheet: {
        TSheetPlace sheet;
        sheet.At = r.U32();
        r.Skip(1); // shown or hidden
        const std::uint8_t kind = r.U8();
        sheet.Name = Text(r, false);
        if (kind == 0) // a worksheet, not a chart or macro sheet
          sheets_.push_back(std::move(sheet));
        if (sheets_.size() > static_cast<std::size_t>(MaxReadSheets))
          Refuse(shown_, "工作表过多。");
        break;
      }
      case kSst:
        if (biff8_)
          ReadStrings(r);
        break;
      default:
        break;
      }
    }
    throw TDamaged(); // no end of the globals
  }

  // FONT: height in twentieths of a point, styles, colour, weight,
  // underline, then the name.
  TRawFont Font(TRecordBytes &r) {
    TRawFont f;
    const std::uint16_t height = r.U16(), flags = r.U16();
    f.Color = r.U16();
    const std::uint16_t weight = r.U16();
    r.Skip(2); // super- or subscript
    const std::uint8_t underline = r.U8();
    r.Skip(3); // family, character set, reserved
    const std::string name = Text(r, false);
    f.Font.Name = name.empty() ? std::string("宋体") : gbk::FromUtf8(name);
    f.Font.Size = height == 0 || height > kMaxTwips ? 10 : height / 20.0;
    f.Font.Italic = flags & 0x02;
    f.Font.StrikeOut = flags & 0x08;
    f.Font.Bold = weight >= 700;
    f.Font.Underline = underline != 0;
    return f;
  }

  static int RotationOf(std::uint8_t turn, bool &stacked) {
    if (turn == 255) {
      stacked = true;
      return 0;
    }
    if (turn <= 90)
      return turn;
    return turn <= 180 ? 90 - turn : 0;
  }

  TRawXf Biff8Xf(TRecordBytes &r, std::uint16_t &format) {
    TRawXf x;
    x.Font = r.U16();
    format = r.U16();
    r.Skip(2); // protection, kind, parent
    const std::uint8_t align = r.U8(), turn = r.U8(), indent = r.U8();
    r.Skip(1); // which attributes it sets
    const std::uint32_t lines = r.U32(), more = r.U32();
    const std::uint16_t fill = r.U16();
    x.Horizontal = align & 7;
    x.Wrap = align & 0x08;
    x.Vertical = (align >> 4) & 7;
    x.Rotation = RotationOf(turn, x.Stacked);
    x.Shrink = indent & 0x10;
    x.Lines = {std::uint8_t(lines & 15), std::uint8_t((lines >> 8) & 15),
               std::uint8_t((lines >> 4) & 15), std::uint8_t((lines >> 12) & 15)};
    x.LineColors = {std::uint16_t((lines >> 16) & 0x7F), std::uint16_t(more & 0x7F),
                    std::uint16_t((lines >> 23) & 0x7F), std::uint16_t((more >> 7) & 0x7F)};
    x.Diagonal = (lines >> 30) & 3;
    x.DiagonalColor = (more >> 14) & 0x7F;
    x.DiagonalLine = (more >> 21) & 15;
    x.Pattern = (more >> 26) & 0x3F;
    x.FillColor = fill & 0x7F;
    return x;
  }

  TRawXf Biff5Xf(TRecordBytes &r, std::uint16_t &format) {
    TRawXf x;
    x.Font = r.U16();
    format = r.U16();
    r.Skip(2);
    const std::uint8_t align = r.U8(), turn = r.U8();
    const std::uint32_t fill = r.U32(), lines = r.U32();
    x.Horizontal = align & 7;
    x.Wrap = align & 0x08;
    x.Vertical = (align >> 4) & 7;
    switch (turn & 3) {
    case 1:
      x.Stacked = true;
      break;
    case 2:
      x.Rotation = 90;
      break;
    case 3:
      x.Rotation = -90;
      break;
    default:
      break;
    }
    x.FillColor = fill & 0x7F;
    x.Pattern = (fill >> 16) & 0x3F;
    x.Lines = {std::uint8_t((lines >> 3) & 7), std::uint8_t(lines & 7),
               std::uint8_t((lines >> 6) & 7), std::uint8_t((fill >> 22) & 7)};
    x.LineColors = {std::uint16_t((lines >> 16) & 0x7F), std::uint16_t((lines >> 9) & 0x7F),
                    std::uint16_t((lines >> 23) & 0x7F), std::uint16_t((fill >> 25) & 0x7F)};
    return x;
  }

  // PALETTE: the colours of numbers 8 on.
  void ReadPalette(TRecordBytes &r) {
    const std::uint16_t count = r.U16();
    if (count > palette_.size() - 8)
      throw TDamaged();
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t rgba = r.U32();
      palette_[8 + i] = ((rgba & 0xFF) << 16) | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF);
    }
  }

  std::uint32_t Color(std::uint16_t index) const {
    if (index < palette_.size())
      return palette_[index];
    // The system's colours: the window's background is white, its text
    // and whatever else black.
    return index == kSystemBackground ? 0xFFFFFF : 0;
  }

  static TXlsFormat DefaultStyle() {
    TXlsFormat f;
    f.Font.Size = 10;
    return f;
  }

  void ResolveStyles() {
    for (const TRawXf &x : xfs_) {
      // Font number 4 is never written; the numbers after it count from 5.
      if (x.Font == 4)
        throw TDamaged();
      const std::size_t font = x.Font < 4 ? x.Font : x.Font - 1u;
      if (font >= fonts_.size())
        throw TDamaged();
      TXlsFormat f;
      f.Font = fonts_[font].Font;
      f.Font.Color = Color(fonts_[font].Color);
      f.Horizontal = HorizontalOf(x.Horizontal);
      f.Vertical = VerticalOf(x.Vertical);
      f.WrapText = x.Wrap;
      f.ShrinkToFit = x.Shrink;
      f.Rotation = x.Rotation;
      f.Stacked = x.Stacked;
      for (std::size_t side = 0; side < 4; ++side) {
        f.Borders[side].Style = LineStyleOf(x.Lines[side]);
        f.Borders[side].Color = Color(x.LineColors[side]);
      }
      if (x.Diagonal != 0 && x.DiagonalLine != 0) {
        f.Diagonal = x.Diagonal & 2 ? TDiagonal::Up : TDiagonal::Down;
        f.DiagonalLine = {LineStyleOf(x.DiagonalLine), Color(x.DiagonalColor)};
      }
      // Only a solid pattern is a colour of the cell.
      if (x.Pattern == 1) {
        f.Filled = true;
        f.FillColor = Color(x.FillColor);
      }
      styles_.push_back(std::move(f));
    }
  }

  void ReadStrings(TRecordBytes &r) {
    r.Skip(4);
    const std::uint32_t count = r.U32();
    // Each string takes three bytes at least: a count beyond the bytes is
    // not believed.
    std::size_t bytes = 0;
    for (const std::string_view part : r.Parts)
      bytes += part.size();
    if (count > bytes / 3 + 1)
      throw TDamaged();
    strings_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
      strings_.push_back(r.UnicodeString(true));
  }

  bool IsDateXf(std::uint16_t xf) const { return xf < dateXfs_.size() && dateXfs_[xf]; }

  void Add(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col, std::uint16_t xf,
           TReadCell cell) {
    CheckCellPlace(shown_, row, col, total_);
    Styled(row, col, xf);
    cell.Row = row;
    cell.Col = col;
    cells.push_back(std::move(cell));
    ++total_;
  }
  // A cell's format, for the layout.
  void Styled(std::uint16_t row, std::uint16_t col, std::uint16_t xf) {
    if (!layout_)
      return;
    CheckCellPlace(shown_, row, col, styledTotal_++);
    if (col >= kXlsColumns)
      throw TDamaged();
    TakeCell(sheet_, row, col, xf);
  }
  void AddNumber(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col,
                 std::uint16_t xf, double value) {
    TReadCell cell;
    cell.Kind = TReadKind::Number;
    cell.Number = IsDateXf(xf) ? value + Days1904 : value;
    Add(cells, row, col, xf, std::move(cell));
  }
  void AddText(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col,
               std::uint16_t xf, const std::string &utf8) {
    TReadCell cell;
    cell.Kind = TReadKind::Text;
    cell.Text = gbk::FromUtf8(utf8);
    Add(cells, row, col, xf, std::move(cell));
  }

  // The cells of a MULRK or MULBLANK: a row, a first column, items of
  // `item` bytes, a last column.
  static std::size_t RunLength(const TRecordBytes &r, std::size_t item) {
    if (r.Size() < 6 || (r.Size() - 6) % item != 0)
      throw TDamaged();
    return (r.Size() - 6) / item;
  }

  std::vector<TReadCell> ReadSheet(std::uint32_t at) {
    if (at >= stream_.size())
      throw TDamaged();
    TRecordStream records(stream_, at);
    TRecordBytes r;
    if (!records.Next(r) || r.Type != kBof)
      throw TDamaged();
    std::vector<TReadCell> cells;
    int depth = 1; // a chart inside the sheet brings its own BOF and EOF
    std::size_t pendingString = std::string::npos;
    while (depth > 0 && records.Next(r)) {
      if (r.Type == kBof) {
        ++depth;
        continue;
      }
      if (r.Type == kEof) {
        --depth;
        continue;
      }
      if (depth > 1)
        continue;
      switch (r.Type) {
      case kLabelSst: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        const std::uint32_t index = r.U32();
        if (index >= strings_.size())
          throw TDamaged();
        AddText(cells, row, col, xf, strings_[index]);
        break;
      }
      case kLabel:
      case kRString: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        AddText(cells, row, col, xf, Text(r, true));
        break;
      }
      case kNumber: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        AddNumber(cells, row, col, xf, r.Double());
        break;
      }
      case kRk: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        AddNumber(cells, row, col, xf, RkNumber(r.U32()));
        break;
      }
      case kMulRk: {
        const std::size_t count = RunLength(r, 6);
        const std::uint16_t row = r.U16(), first = r.U16();
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint16_t xf = r.U16();
          AddNumber(cells, row, static_cast<std::uint16_t>(first + i), xf, RkNumber(r.U32()));
        }
        break;
      }
      case kBoolErr: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        const std::uint8_t value = r.U8(), isError = r.U8();
        TReadCell cell;
        if (isError) {
          cell.Kind = TReadKind::Error;
          cell.Text = ErrorText(value);
        } else {
          cell.Kind = TReadKind::Boolean;
          cell.Number = value ? 1 : 0;
        }
        Add(cells, row, col, xf, std::move(cell));
        break;
      }
      case kFormula: {
        const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
        std::string result;
        r.Take(8, result);
        const auto *b = reinterpret_cast<const unsigned char *>(result.data());
        if (b[6] != 0xFF || b[7] != 0xFF) {
          AddNumber(cells, row, col, xf, rtl::GetLEDouble(b));
          break;
        }
        TReadCell cell;
        switch (b[0]) {
        case 0: // the text follows in a STRING record
          pendingString = cells.size();
          cell.Kind = TReadKind::Text;
          break;
        case 1:
          cell.Kind = TReadKind::Boolean;
          cell.Number = b[2] ? 1 : 0;
          break;
        case 2:
          cell.Kind = TReadKind::Error;
          cell.Text = ErrorText(b[2]);
          break;
        default: // an empty text
          cell.Kind = TReadKind::Text;
          break;
        }
        Add(cells, row, col, xf, std::move(cell));
        break;
      }
      case kString:
        if (pendingString < cells.size())
          cells[pendingString].Text = gbk::FromUtf8(Text(r, true));
        pendingString = std::string::npos;
        break;
      default:
        if (layout_)
          LayoutRecord(r);
        break;
      }
    }
    if (depth > 0)
      throw TDamaged(); // the sheet has no end
    return cells;
  }

  // The records of a sheet's layout.
  void LayoutRecord(TRecordBytes &r) {
    switch (r.Type) {
    case kDimensions: {
      const std::uint32_t firstRow = biff8_ ? r.U32() : r.U16();
      const std::uint32_t endRow = biff8_ ? r.U32() : r.U16();
      const std::uint16_t firstCol = r.U16(), endCol = r.U16();
      if (firstRow > endRow || endRow > kXlsRows || firstCol > endCol || endCol > kXlsColumns)
        throw TDamaged();
      if (firstRow < endRow && firstCol < endCol)
        TakeArea(sheet_, int(firstRow), firstCol, int(endRow) - 1, endCol - 1);
      break;
    }
    case kRow: {
      TLayoutRow row;
      row.Row = r.U16();
      r.Skip(4); // the columns it holds
      const std::uint16_t height = r.U16() & 0x7FFF;
      r.Skip(4);
      const std::uint16_t flags = r.U16(), xf = r.U16();
      row.Height = height > kMaxTwips ? sheet_.DefaultRowHeight : height / 20.0;
      row.Hidden = flags & 0x20;
      row.Style = (flags & 0x80) ? xf & 0xFFF : -1;
      sheet_.Rows.push_back(row);
      break;
    }
    case kColInfo: {
      TLayoutColumns c;
      c.First = r.U16();
      // Some writers end the last range one past the last column.
      c.Last = std::min<int>(r.U16(), kXlsColumns - 1);
      c.Width = r.U16() / 256.0;
      c.Style = r.U16();
      c.Hidden = r.U16() & 0x01;
      if (c.First >= kXlsColumns)
        throw TDamaged();
      sheet_.Columns.push_back(c);
      break;
    }
    case kDefColWidth: {
      // Characters of the digit; the column adds its padding of 5 pixels
      // and is rounded up to whole 8 pixels.
      const int chars = r.U16();
      if (!standardWidth_ && chars <= 255)
        sheet_.DefaultColumnWidth = ((chars * 7 + 5 + 7) / 8 * 8) / 7.0;
      break;
    }
    case kStandardWidth:
      sheet_.DefaultColumnWidth = r.U16() / 256.0;
      standardWidth_ = true;
      break;
    case kDefaultRowHeight: {
      r.Skip(2);
      const std::uint16_t height = r.U16();
      if (height > 0 && height <= kMaxTwips)
        sheet_.DefaultRowHeight = height / 20.0;
      break;
    }
    case kMergedCells: {
      const std::uint16_t count = r.U16();
      for (std::uint16_t i = 0; i < count; ++i) {
        TMergedArea m;
        m.FirstRow = r.U16();
        m.LastRow = r.U16();
        m.FirstCol = r.U16();
        m.LastCol = r.U16();
        // An area of one cell merges nothing.
        if (m.FirstRow != m.LastRow || m.FirstCol != m.LastCol)
          sheet_.Merges.push_back(m);
      }
      break;
    }
    case kBlank: {
      const std::uint16_t row = r.U16(), col = r.U16(), xf = r.U16();
      Styled(row, col, xf);
      break;
    }
    case kMulBlank: {
      const std::size_t count = RunLength(r, 2);
      const std::uint16_t row = r.U16(), first = r.U16();
      for (std::size_t i = 0; i < count; ++i)
        Styled(row, static_cast<std::uint16_t>(first + i), r.U16());
      if (r.U16() != first + count - 1)
        throw TDamaged();
      break;
    }
    default:
      break;
    }
  }

  std::string_view stream_;
  const std::string &shown_;
  bool biff8_ = true;
  std::uint16_t codePage_ = 1252;
  std::vector<TSheetPlace> sheets_;
  std::vector<std::string> strings_;
  std::vector<bool> dateXfs_; // only for a workbook in the 1904 system
  std::size_t total_ = 0;
  // The layout, when it is read.
  bool layout_ = false;
  std::vector<TRawFont> fonts_;
  std::vector<TRawXf> xfs_;
  std::array<std::uint32_t, 64> palette_ = [] {
    std::array<std::uint32_t, 64> colors{};
    for (int i = 0; i < 64; ++i)
      colors[static_cast<std::size_t>(i)] = DefaultPaletteColor(i);
    return colors;
  }();
  std::vector<TXlsFormat> styles_;
  TSheetLayout sheet_;
  std::size_t styledTotal_ = 0;
  bool standardWidth_ = false;
};

} // namespace

TReadBook ReadXls(const std::string &native, const std::string &shown, bool layout) {
  std::ifstream in(native, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::TCompoundFileReader file(bytes, "不能读取Excel文件" + shown + "：文件已损坏。");
  std::optional<std::string> stream = file.RootStream("Workbook");
  if (!stream)
    stream = file.RootStream("Book");
  if (!stream)
    Refuse(shown, "文件已损坏。");
  try {
    return TBiffReader(*stream, shown, layout).Read();
  } catch (const TDamaged &) {
    Refuse(shown, "文件已损坏。");
  }
}

} // namespace xls::detail
