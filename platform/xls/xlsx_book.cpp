/*
 * Builds an .xlsx workbook in memory with libxlsxwriter and puts it over the target file in one
 * step. AddSheet, FormatIndex and the chart-free cell writers share parallel vectors, so the ints
 * callers hold are positions in sheets_ and formats_, turned back into library pointers on each
 * call. Library error codes go through Check and become exceptions. Save hands the workbook to the
 * library's close, which frees it together with its sheets and formats, so sheets, formats and
 * cells must all be in place before Save. The free functions choose valid sheet names, convert
 * column widths and clear away the temporary files of interrupted saves.
 */
#include "platform/xls/xlsx_book.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/xls/xlsxwriter_library.h"

namespace xls {

namespace {

// Counted in GBK bytes, so a name of double-byte characters holds at most 15 of them.
constexpr std::size_t MaxSheetNameBytes = 31;
// Leaves five of the 31 bytes for a suffix, enough for "_" and up to four digits.
constexpr std::size_t SheetNameBaseBytes = 26;

lxw_workbook *Book(void *book) {
  return static_cast<lxw_workbook *>(book);
}

// libxlsxwriter reads 0 as "no colour"; black has its own value.
lxw_color_t LxwColor(std::uint32_t rgb) {
  // Only the low 24 bits count, so 0xFF000000 is black too and must be masked before the
  // comparison with 0.
  rgb &= 0xFFFFFF;
  return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

// Equal descriptions hash alike; the table compares them whole.
std::size_t FormatHash(const TXlsFormat &f) {
  // Each field mixed in here must also take part in the equality of TXlsFormat; otherwise two
  // equal descriptions could get different hashes and the lookup in FormatIndex would miss the
  // format already made.
  std::size_t h = std::hash<std::string>()(f.Font.Name) ^ std::hash<std::string>()(f.NumberFormat);
  auto add = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
  // The size is hashed in hundredths, 10.5 as 1050. Sizes closer than that may collide, which
  // costs only one more comparison.
  add(static_cast<std::uint64_t>(std::llround(f.Font.Size * 100)));
  add(static_cast<std::uint64_t>(f.Font.Bold) | f.Font.Italic << 1 | f.Font.Underline << 2 |
      f.Font.StrikeOut << 3 | f.WrapText << 4 | f.ShrinkToFit << 5 | f.Stacked << 6 |
      f.Filled << 7);
  add(f.Font.Color);
  for (const TXlsBorder &b : f.Borders)
    add(std::uint64_t(b.Style) << 32 | b.Color);
  add(static_cast<std::uint64_t>(f.Horizontal) << 16 | static_cast<std::uint64_t>(f.Vertical) << 8 |
      static_cast<std::uint64_t>(f.Diagonal));
  add(std::uint64_t(f.DiagonalLine.Style) << 32 | f.DiagonalLine.Color);
  // Adding 90 shifts the angles -90 to 90 to 0 to 180, so the value put in the upper half is not
  // negative.
  add(static_cast<std::uint64_t>(f.Rotation + 90) << 32 | f.FillColor);
  return h;
}

std::string SheetNameKey(std::string_view name) {
  return gbk::UpperCase(name);
}

[[noreturn]] void FailReplace(std::string_view path) {
  throw rtl::Exception("文件\"" + std::string(path) + "\"\r\n可能正在被其他程序访问！");
}

} // namespace

// Cleans the name first, then searches for a free one, so uniqueness is judged on the text that is
// really used. With "Data" taken, "data" becomes "data_2".
std::string UniqueSheetName(std::string_view name, const std::vector<std::string> &taken) {
  std::string clean;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = gbk::CharLen(name, i);
    const char c = name[i];
    // Only single-byte characters are tested: the second byte of a GBK character can have the
    // value of "[", "\" or "]", and replacing it would destroy the character.
    if (len == 1 && (c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' ||
                     c == '\\' || static_cast<unsigned char>(c) < 0x20))
      clean += '_';
    else
      clean.append(name.substr(i, len));
    i += len;
  }
  // The cut comes before the apostrophe tests because it can bring an apostrophe from the middle
  // of the name to its end.
  clean = std::string(gbk::Cut(clean, MaxSheetNameBytes));
  // A name may neither begin nor end with an apostrophe.
  if (!clean.empty() && clean.front() == '\'')
    clean.front() = '_';
  if (!clean.empty() && clean.back() == '\'' && gbk::IsCharStart(clean, clean.size() - 1))
    clean.back() = '_';
  // Forbidden characters were replaced rather than dropped, so "*" has become "_" and does not end
  // up here.
  if (clean.empty())
    clean = "Sheet";
  auto used = [&taken](const std::string &candidate) {
    const std::string key = SheetNameKey(candidate);
    for (const std::string &t : taken)
      if (SheetNameKey(t) == key)
        return true;
    return false;
  };
  if (!used(clean))
    return clean;
  // A short base stays whole; thirty letters "a" are cut to 26, and with "_2" the name has 28
  // bytes.
  const std::string base(gbk::Cut(clean, SheetNameBaseBytes));
  // Ends because `taken` is finite and each n gives a different suffix.
  for (int n = 2;; ++n) {
    std::string candidate = base + "_" + std::to_string(n);
    if (!used(candidate))
      return candidate;
  }
}

// Excel's default font shows a digit 7 pixels wide and pads a column by
// 5 pixels; narrow columns scale down to 12 pixels per character.
double ColumnWidthOfPixels(int pixels) {
  // Both formulas give 1 at 12 pixels, so the scale has no jump there: 6 pixels are 0.5, 12 are 1
  // and 75 are 10.
  if (pixels <= 0)
    return 0;
  if (pixels <= 12)
    return pixels / 12.0;
  return (pixels - 5) / 7.0;
}

// Inverse of ColumnWidthOfPixels. Rounding absorbs the error of the division: 13 pixels give 8/7,
// which times 7 plus 5 comes back as 13. A width of 8.43 gives 64.
int PixelsOfColumnWidth(double width) {
  if (width <= 0)
    return 0;
  if (width < 1)
    return static_cast<int>(std::lround(width * 12));
  return static_cast<int>(std::lround(width * 7 + 5));
}

namespace {

// The hidden temporary file an interrupted replacement of `base` leaves
// beside it: "." + base + ".tmp" + eight of [0-9a-z] (the atomic writer's
// pattern). Compared in place, as the folder gives its names.
bool IsLeftoverOfSave(std::string_view entry, std::string_view base) {
  constexpr std::string_view tmp = ".tmp";
  // The length is compared first, so the substr calls below stay inside the name. For the base
  // "a.xlsx" it must be 1 + 6 + 4 + 8 = 19 bytes.
  if (entry.size() != 1 + base.size() + tmp.size() + 8 || entry[0] != '.' ||
      entry.substr(1, base.size()) != base || entry.substr(1 + base.size(), tmp.size()) != tmp)
    return false;
  for (const char c : entry.substr(entry.size() - 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

} // namespace

void RemoveLeftoversOfSave(const std::string &nativeTarget, std::chrono::seconds minAge) {
  // Splits the path into folder and name: "/d/a.xlsx" gives "/d", "/a.xlsx" gives "/" and "a.xlsx"
  // gives ".". A path ending in "/" has no name and ends the work.
  const std::size_t slash = nativeTarget.rfind('/');
  const std::string_view base = slash == std::string::npos
                                    ? std::string_view(nativeTarget)
                                    : std::string_view(nativeTarget).substr(slash + 1);
  if (base.empty())
    return;
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : nativeTarget.substr(0, slash);
  // The names are read straight from the folder; only a name of the
  // pattern is looked at further.
  DIR *dir = ::opendir(folder.c_str());
  // Clearing up is best effort: a folder that cannot be opened is passed over silently, so it does
  // not turn a finished save into an error.
  if (!dir)
    return;
  // The descriptor belongs to `dir` and is closed by closedir; it lets the calls below take the
  // bare entry names relative to the folder.
  const int fd = ::dirfd(dir);
  const auto now = std::chrono::system_clock::now();
  while (const dirent *entry = ::readdir(dir)) {
    if (!IsLeftoverOfSave(entry->d_name, base))
      continue;
    // Only plain files, and not one a save running right now still writes.
    struct stat st {};
    // Without following links, a symbolic link is seen as a link and not as the file it points to,
    // so it fails the plain file test and stays.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // With a minimum of 60 seconds a file written 59 seconds ago stays and one of 60 seconds goes.
    // A time in the future gives a negative age and also stays. The result of the removal is not
    // looked at.
    if (now - written < minAge)
      continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

TXlsxBook::TXlsxBook() : lxw_(&XlsxWriter()) {
  tempFile_ = fs::ToNative(fs::MakeTempFile("book", WorkbookExt));
  // Static, so the folder is determined once, and the string behind the pointer given to the
  // options outlives this constructor.
  static const std::string tempDir = fs::ToNative(fs::PrivateTempDir());
  lxw_workbook_options options{};
  // Constant memory mode would require cells in row order; with it off, cells can be written in
  // any order and written again, which Merge relies on.
  options.constant_memory = LXW_FALSE;
  options.tmpdir = const_cast<char *>(tempDir.c_str());
  book_ = lxw_->workbook_new_opt(tempFile_.c_str(), &options);
  if (!book_) {
    // The destructor does not run when a constructor throws, so the temporary file has to be
    // removed here.
    std::remove(tempFile_.c_str());
    throw rtl::Exception("不能创建临时文件!");
  }
}

TXlsxBook::~TXlsxBook() {
  if (!saved_) {
    // Closing is how libxlsxwriter frees a workbook; what it writes is
    // thrown away.
    lxw_->workbook_close(Book(book_));
  }
  // Must come after the close above, which writes to this very path and would create the file
  // again.
  std::remove(tempFile_.c_str());
}

void TXlsxBook::Check(int error) const {
  if (error != LXW_NO_ERROR)
    throw rtl::Exception(std::string("Excel: ") +
                         lxw_->lxw_strerror(static_cast<lxw_error>(error)));
}

void *TXlsxBook::Sheet(int sheet) const {
  // A bad index raises std::out_of_range; a negative one turns into a huge unsigned number and is
  // caught the same way.
  return sheets_.at(static_cast<std::size_t>(sheet));
}

int TXlsxBook::AddSheet(std::string_view name) {
  const std::string unique = UniqueSheetName(name, names_);
  lxw_worksheet *sheet = lxw_->workbook_add_worksheet(Book(book_), gbk::ToUtf8(unique).c_str());
  if (!sheet)
    throw rtl::Exception("Excel: " + unique);
  // sheets_ and names_ grow together, so one index serves both. They are extended only once the
  // library has accepted the sheet.
  sheets_.push_back(sheet);
  names_.push_back(unique);
  return SheetCount() - 1;
}

// Looks at the format used last, then at those with the same hash, and only then makes a new one.
// A hash match alone is not enough; the whole description is compared.
int TXlsxBook::FormatIndex(const TXlsFormat &f) {
  // A long table asks for the same format cell after cell.
  if (last_ >= 0 && described_[static_cast<std::size_t>(last_)] == f)
    return last_;
  const std::size_t key = FormatHash(f);
  for (auto [it, end] = formatIndex_.equal_range(key); it != end; ++it)
    if (described_[static_cast<std::size_t>(it->second)] == f)
      return last_ = it->second;
  lxw_format *format = lxw_->workbook_add_format(Book(book_));
  lxw_->format_set_font_name(format, gbk::ToUtf8(f.Font.Name).c_str());
  lxw_->format_set_font_size(format, f.Font.Size);
  if (f.Font.Bold)
    lxw_->format_set_bold(format);
  if (f.Font.Italic)
    lxw_->format_set_italic(format);
  if (f.Font.Underline)
    lxw_->format_set_underline(format, LXW_UNDERLINE_SINGLE);
  if (f.Font.StrikeOut)
    lxw_->format_set_font_strikeout(format);
  lxw_->format_set_font_color(format, LxwColor(f.Font.Color));
  using TSetter = void (*)(lxw_format *, uint8_t);
  using TColorSetter = void (*)(lxw_format *, lxw_color_t);
  // The order is that of f.Borders: 0 left, 1 top, 2 right, 3 bottom. Both tables must keep it.
  const TSetter styles[] = {lxw_->format_set_left, lxw_->format_set_top, lxw_->format_set_right,
                            lxw_->format_set_bottom};
  const TColorSetter colors[] = {lxw_->format_set_left_color, lxw_->format_set_top_color,
                                 lxw_->format_set_right_color, lxw_->format_set_bottom_color};
  for (std::size_t side = 0; side < 4; ++side)
    if (f.Borders[side].Style != lsNone) {
      // The style number goes to the library unchanged, so the values of the line styles must be
      // those libxlsxwriter uses.
      styles[side](format, f.Borders[side].Style);
      colors[side](format, LxwColor(f.Borders[side].Color));
    }
  if (!f.NumberFormat.empty())
    lxw_->format_set_num_format(format, gbk::ToUtf8(f.NumberFormat).c_str());
  if (f.WrapText)
    lxw_->format_set_text_wrap(format);
  if (f.ShrinkToFit)
    lxw_->format_set_shrink(format);
  switch (f.Horizontal) {
  case THorzAlign::Left:
    lxw_->format_set_align(format, LXW_ALIGN_LEFT);
    break;
  case THorzAlign::Centre:
    lxw_->format_set_align(format, LXW_ALIGN_CENTER);
    break;
  case THorzAlign::Right:
    lxw_->format_set_align(format, LXW_ALIGN_RIGHT);
    break;
  case THorzAlign::Fill:
    lxw_->format_set_align(format, LXW_ALIGN_FILL);
    break;
  case THorzAlign::Justify:
    lxw_->format_set_align(format, LXW_ALIGN_JUSTIFY);
    break;
  case THorzAlign::CentreAcross:
    lxw_->format_set_align(format, LXW_ALIGN_CENTER_ACROSS);
    break;
  case THorzAlign::Distributed:
    lxw_->format_set_align(format, LXW_ALIGN_DISTRIBUTED);
    break;
  // General is what a cell has without an alignment, so nothing is set; the same holds for Bottom
  // in the vertical switch.
  case THorzAlign::General:
    break;
  }
  switch (f.Vertical) {
  case TVertAlign::Top:
    lxw_->format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    break;
  case TVertAlign::Centre:
    lxw_->format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    break;
  case TVertAlign::Justify:
    lxw_->format_set_align(format, LXW_ALIGN_VERTICAL_JUSTIFY);
    break;
  case TVertAlign::Distributed:
    lxw_->format_set_align(format, LXW_ALIGN_VERTICAL_DISTRIBUTED);
    break;
  case TVertAlign::Bottom:
    break;
  }
  // libxlsxwriter takes 270 for stacked text.
  if (f.Stacked)
    lxw_->format_set_rotation(format, 270);
  else if (f.Rotation >= -90 && f.Rotation <= 90 && f.Rotation != 0)
    lxw_->format_set_rotation(format, static_cast<int16_t>(f.Rotation));
  if (f.Filled) {
    // A solid pattern shows its foreground; libxlsxwriter takes it as the
    // background colour of a solid fill.
    lxw_->format_set_pattern(format, LXW_PATTERN_SOLID);
    lxw_->format_set_bg_color(format, LxwColor(f.FillColor));
  }
  if (f.Diagonal != TDiagonal::None) {
    lxw_->format_set_diag_type(format, f.Diagonal == TDiagonal::Up ? LXW_DIAGONAL_BORDER_UP
                                                                   : LXW_DIAGONAL_BORDER_DOWN);
    // A diagonal asked for without a line style is drawn thin, so the direction alone is enough to
    // show it.
    lxw_->format_set_diag_border(format, f.DiagonalLine.Style == lsNone ? std::uint8_t{lsThin}
                                                                        : f.DiagonalLine.Style);
    lxw_->format_set_diag_color(format, LxwColor(f.DiagonalLine.Color));
  }
  // formats_ and described_ must be extended together: described_[i] is the description of
  // formats_[i], and formatIndex_ holds that same i.
  formats_.push_back(format);
  const int index = FormatCount() - 1;
  formatIndex_.emplace(key, index);
  described_.push_back(f);
  return last_ = index;
}

namespace {
lxw_format *FormatAt(const std::vector<void *> &formats, int index) {
  // Any negative index means no format; an index past the end raises std::out_of_range.
  return index < 0 ? nullptr
                   : static_cast<lxw_format *>(formats.at(static_cast<std::size_t>(index)));
}
} // namespace

// Rows and columns count from 0. A row of -1 becomes 4294967295 in the cast, which the library
// refuses as out of range, and Check raises it.
void TXlsxBook::WriteNumber(int sheet, int row, int col, double value, int format) {
  Check(lxw_->worksheet_write_number(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                     static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                     value, FormatAt(formats_, format)));
}

// Use the result before the next call: a text that is not kept lives in text_, which the next such
// text overwrites. References into the map stay valid, since an unordered_map does not move its
// elements when it grows.
const std::string &TXlsxBook::Utf8Of(std::string_view gbkText) {
  constexpr std::size_t MaxKeptBytes = 64, MaxKeptTexts = 65536;
  if (gbkText.size() > MaxKeptBytes) {
    text_ = gbk::ToUtf8(gbkText);
    return text_;
  }
  // The map is searched by std::string; assigning to the member reuses its memory instead of
  // making a new string for each cell.
  key_.assign(gbkText);
  if (const auto kept = utf8_.find(key_); kept != utf8_.end())
    return kept->second;
  // A full map still answers for the texts it holds; new ones are converted each time, which
  // bounds the memory used by a table of ever different texts.
  if (utf8_.size() >= MaxKeptTexts) {
    text_ = gbk::ToUtf8(gbkText);
    return text_;
  }
  return utf8_.emplace(key_, gbk::ToUtf8(gbkText)).first->second;
}

void TXlsxBook::WriteText(int sheet, int row, int col, std::string_view gbkText, int format) {
  const std::string &utf8 = Utf8Of(gbkText);
  Check(lxw_->worksheet_write_string(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                     static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                     utf8.c_str(), FormatAt(formats_, format)));
}

void TXlsxBook::WriteBlank(int sheet, int row, int col, int format) {
  // libxlsxwriter drops a blank without a format; an empty text keeps the
  // cell.
  Check(lxw_->worksheet_write_blank(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                    static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                    FormatAt(formats_, format)));
}

void TXlsxBook::Merge(int sheet, int firstRow, int firstCol, int lastRow, int lastCol, int format) {
  // The library refuses an area of a single cell, and Check then raises an exception, so callers
  // merge only areas of two cells or more.
  auto *ws = static_cast<lxw_worksheet *>(Sheet(sheet));
  // The caller writes the area's cells afterwards; a later write replaces
  // what merge_range put there. With a format every cell of the area
  // takes it, so the area's outer borders show on all its sides.
  Check(
      lxw_->worksheet_merge_range(ws, static_cast<lxw_row_t>(firstRow),
                                  static_cast<lxw_col_t>(firstCol), static_cast<lxw_row_t>(lastRow),
                                  static_cast<lxw_col_t>(lastCol), "", FormatAt(formats_, format)));
}

void TXlsxBook::SetRowHeight(int sheet, int row, double points) {
  // The null format leaves the row without a default format; only its height changes.
  Check(lxw_->worksheet_set_row(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                static_cast<lxw_row_t>(row), points, nullptr));
}

void TXlsxBook::SetColumnWidth(int sheet, int col, double width, bool hidden) {
  lxw_row_col_options options{};
  options.hidden = hidden ? LXW_TRUE : LXW_FALSE;
  // First and last column are the same, so each call sets one column. The width is in characters,
  // as ColumnWidthOfPixels returns it, and is passed on for a hidden column too.
  Check(lxw_->worksheet_set_column_opt(static_cast<lxw_worksheet *>(Sheet(sheet)),
                                       static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                       width, nullptr, &options));
}

void TXlsxBook::Save(std::string_view path) {
  if (saved_)
    throw rtl::Exception("Excel: saved");
  // AddSheet needs book_, so this has to happen before the pointer is given up below.
  if (sheets_.empty())
    AddSheet("Sheet1");
  // From here on Save owns the workbook, and both ways out free it. The flag keeps the destructor
  // from closing it a second time and makes another Save raise an exception, even after a failed
  // one.
  saved_ = true;
  auto *book = Book(book_);
  book_ = nullptr;
  // libxlsxwriter opens its file only when the book is closed: it writes
  // straight into the hidden temporary file beside the target, which is
  // then renamed over it. Until then the old file stays as it was.
  rtl::TAtomicFileWriter file;
  if (!file.Open(fs::ToNative(path))) {
    // Frees the workbook without writing it, since there is no file to write to.
    lxw_->lxw_workbook_free(book);
    FailReplace(path);
  }
  // The name given at construction is exchanged so that the close writes beside the target. The
  // library frees this string with the workbook, so the new one must come from its own strdup.
  std::free(book->filename);
  book->filename = lxw_->lxw_strdup(file.TempName().c_str());
  // Frees the workbook even when it reports an error, so `book` must not be touched afterwards.
  const lxw_error closed = lxw_->workbook_close(book);
  if (closed != LXW_NO_ERROR)
    throw rtl::Exception(std::string("Excel: ") + lxw_->lxw_strerror(closed));
  // Reached only after a complete write, so a workbook that failed to close never replaces the
  // target.
  if (!file.Commit())
    FailReplace(path);
  // A save killed half way left its hidden temporary file behind; the
  // next save of the same target clears it away.
  RemoveLeftoversOfSave(fs::ToNative(path), std::chrono::seconds(60));
}

} // namespace xls
