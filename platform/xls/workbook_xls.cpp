// The .xls form: BIFF8 (and the older BIFF5) records in the "Workbook"
// (or "Book") stream of a compound file, read by the project's own
// readers. Every length a record declares is checked against the record's
// bytes before anything is taken from them.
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

class TBiffReader {
public:
  TBiffReader(std::string_view stream, const std::string &shown) : stream_(stream), shown_(shown) {}

  TReadBook Read() {
    ReadGlobals();
    TReadBook book;
    for (const TSheetPlace &sheet : sheets_)
      book.Sheets().emplace_back(gbk::FromUtf8(sheet.Name), ReadSheet(sheet.At));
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
        r.Skip(2);
        formatOfXf.push_back(r.U16());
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

  void Add(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col, TReadCell cell) {
    CheckCellPlace(shown_, row, col, total_);
    cell.Row = row;
    cell.Col = col;
    cells.push_back(std::move(cell));
    ++total_;
  }
  void AddNumber(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col,
                 std::uint16_t xf, double value) {
    TReadCell cell;
    cell.Kind = TReadKind::Number;
    cell.Number = IsDateXf(xf) ? value + Days1904 : value;
    Add(cells, row, col, std::move(cell));
  }
  void AddText(std::vector<TReadCell> &cells, std::uint16_t row, std::uint16_t col,
               const std::string &utf8, TReadKind kind = TReadKind::Text) {
    TReadCell cell;
    cell.Kind = kind;
    cell.Text = gbk::FromUtf8(utf8);
    Add(cells, row, col, std::move(cell));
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
        const std::uint16_t row = r.U16(), col = r.U16();
        r.Skip(2);
        const std::uint32_t index = r.U32();
        if (index >= strings_.size())
          throw TDamaged();
        AddText(cells, row, col, strings_[index]);
        break;
      }
      case kLabel:
      case kRString: {
        const std::uint16_t row = r.U16(), col = r.U16();
        r.Skip(2);
        AddText(cells, row, col, Text(r, true));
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
        if (r.Size() < 6 || (r.Size() - 6) % 6 != 0)
          throw TDamaged();
        const std::uint16_t row = r.U16(), first = r.U16();
        const std::size_t count = (r.Size() - 6) / 6;
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint16_t xf = r.U16();
          AddNumber(cells, row, static_cast<std::uint16_t>(first + i), xf, RkNumber(r.U32()));
        }
        break;
      }
      case kBoolErr: {
        const std::uint16_t row = r.U16(), col = r.U16();
        r.Skip(2);
        const std::uint8_t value = r.U8(), isError = r.U8();
        TReadCell cell;
        if (isError) {
          cell.Kind = TReadKind::Error;
          cell.Text = ErrorText(value);
        } else {
          cell.Kind = TReadKind::Boolean;
          cell.Number = value ? 1 : 0;
        }
        Add(cells, row, col, std::move(cell));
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
        Add(cells, row, col, std::move(cell));
        break;
      }
      case kString:
        if (pendingString < cells.size())
          cells[pendingString].Text = gbk::FromUtf8(Text(r, true));
        pendingString = std::string::npos;
        break;
      default:
        break;
      }
    }
    if (depth > 0)
      throw TDamaged(); // the sheet has no end
    return cells;
  }

  std::string_view stream_;
  const std::string &shown_;
  bool biff8_ = true;
  std::uint16_t codePage_ = 1252;
  std::vector<TSheetPlace> sheets_;
  std::vector<std::string> strings_;
  std::vector<bool> dateXfs_; // only for a workbook in the 1904 system
  std::size_t total_ = 0;
};

} // namespace

TReadBook ReadXls(const std::string &native, const std::string &shown) {
  std::ifstream in(native, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::TCompoundFileReader file(bytes, "不能读取Excel文件" + shown + "：文件已损坏。");
  std::optional<std::string> stream = file.RootStream("Workbook");
  if (!stream)
    stream = file.RootStream("Book");
  if (!stream)
    Refuse(shown, "文件已损坏。");
  try {
    return TBiffReader(*stream, shown).Read();
  } catch (const TDamaged &) {
    Refuse(shown, "文件已损坏。");
  }
}

} // namespace xls::detail
