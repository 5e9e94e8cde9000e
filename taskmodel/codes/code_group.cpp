#include "taskmodel/codes/code_group.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/files/file_paths.h"
#include "common/text/string_map.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace taskmodel {

namespace {

inline bool IsCodeAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// One line of a code text: [Start, End) without its line break. Piece
// starts after the line's leading TABs and PieceEnd is the TAB after it,
// or End: the tree form's code is that piece trimmed.
struct TCodeLine {
  const char *Start = nullptr;
  const char *Piece = nullptr;
  const char *PieceEnd = nullptr;
  const char *End = nullptr;
  std::string_view Whole() const { return std::string_view(Start, End); }
};

bool IsCodeBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

bool IsBlankCodeLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsCodeBlank);
}

// The text without the blanks and control bytes around it, as rtl::Trim.
std::string_view TrimCodeText(std::string_view text) {
  while (!text.empty() && IsCodeBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsCodeBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

inline bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The code of a tree-form line of a text; false for a line of nothing but
// blanks and control bytes.
inline bool TreeCodeOfLine(const TCodeLine &line, const char *text, TCode::TTreeLine &code) {
  const std::string_view trimmed = TrimCodeText(std::string_view(line.Piece, line.PieceEnd));
  if (trimmed.empty() && IsBlankCodeLine(std::string_view(line.PieceEnd, line.End)))
    return false;
  code.CodeStart = static_cast<std::uint32_t>(trimmed.data() - text);
  code.CodeEnd = code.CodeStart + static_cast<std::uint32_t>(trimmed.size());
  code.End = static_cast<std::uint32_t>(line.End - text);
  code.Depth =
      static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(line.Piece - line.Start, 0x7FFFFFFF));
  code.Key = 0;
  return true;
}

// The lines of a code file as a string list reads them: CR, LF or CR LF
// ends a line, and a last line needs no end. After the first line, the
// runs between line-end bytes are taken as the lines, and empty ones left
// out: a code is never read from an empty line. The runs are found 64
// bytes at a time, from a bit mask of the block's line-end bytes, and
// listed a few thousand bytes ahead, so that reading a line never waits
// for the line before it.
class TCodeFileLines {
public:
  explicit TCodeFileLines(std::string_view text)
      : text_(text.data()), size_(text.size()), lastWindow_(size_ >= 16 ? size_ - 15 : 0) {}
  // Enough room for the codes of lines of twelve bytes or more (code lines
  // are rarely shorter), so that a load mostly reserves its arrays once;
  // counting the lines first would read the text twice. Pages never
  // written cost nothing.
  std::size_t Estimate() const { return size_ / 12 + 1; }
  // The first line, even an empty one; the first run when it has bytes.
  bool First(TCodeLine &line) {
    if (size_ == 0)
      return false;
    if (!IsLineEnd(text_[0]))
      return Next(line);
    Cut(0, 0, line);
    return true;
  }
  bool Next(TCodeLine &line) {
    std::size_t start;
    std::size_t end;
    if (!NextRun(start, end))
      return false;
    Cut(start, end, line);
    return true;
  }
  // Lines are listed some thousands of bytes at a time, as starts and
  // ends in turn.
  static constexpr bool kListsRuns = true;
  // Calls onRuns with the bounds of the runs of each stretch of the text.
  template <class OnRuns> void ForEachStretch(OnRuns &&onRuns) {
    while (ListRuns()) {
      const std::size_t listed = listed_ & ~std::size_t(1);
      onRuns(runs_, runs_ + listed);
      taken_ = listed;
    }
  }
  const char *Text() const { return text_; }
  // Lines from here have not 16 bytes to be looked at.
  std::size_t LastWindow() const { return lastWindow_; }
  // The code of the run [start, end); false for a blank one.
  bool CodeOfRun(std::size_t start, std::size_t end, TCode::TTreeLine &code) const {
    return ShortCode(text_, lastWindow_, start, end, code) || CutCode(start, end, code);
  }

  // The line at [start, end) when its TABs and code lie in its first 16
  // bytes, the code begins with a byte above blank and ends at the line's
  // first blank byte, a TAB or the line end (so needs no trimming): the
  // usual code line, read off bit masks of those 16 bytes. False leaves the
  // line to be cut byte by byte.
  static bool ShortCode([[maybe_unused]] const char *text, [[maybe_unused]] std::size_t lastWindow,
                        [[maybe_unused]] std::size_t start, [[maybe_unused]] std::size_t end,
                        [[maybe_unused]] TCode::TTreeLine &code) {
#if defined(__SSE2__)
    if (start >= lastWindow)
      return false;
    const char *const p = text + start;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const auto tabs =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
    // Bytes up to blank; bit 16 stands for the bytes after the window.
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(
                                _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v))) |
                            0x10000u;
    const unsigned depth = static_cast<unsigned>(__builtin_ctz(~tabs));
    const unsigned rest = blanks >> depth;
    if ((rest & 1u) != 0)
      return false;
    const unsigned length = static_cast<unsigned>(__builtin_ctz(rest));
    const unsigned stop = depth + length;
    // The code ends at a TAB or at the line end.
    if (((tabs >> stop) & 1u) == 0 && start + stop != end)
      return false;
    code.CodeStart = static_cast<std::uint32_t>(start + depth);
    code.CodeEnd = static_cast<std::uint32_t>(start + stop);
    code.End = static_cast<std::uint32_t>(end);
    code.Depth = depth;
    // The eight bytes that end with the code (the text has them when the
    // line does not start it), whose last `length` are the code; put first
    // and zero-filled, they are its key when all of them are digits.
    std::uint64_t word;
    std::memcpy(&word, start >= 8 ? p + stop - 8 : p, 8);
    const unsigned fill = (64 - 8 * length) & 63u;
    const std::uint64_t key = __builtin_bswap64(word) << fill;
    // A byte of x is 0 to 9 exactly when it and itself plus 0x76 stay
    // below 0x80 (a carry only marks more bytes).
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t x = key ^ (kOnes * '0');
    const bool digits =
        ((x | (x + kOnes * 0x76)) & (kOnes * 0x80) & (~std::uint64_t(0) << fill)) == 0;
    code.Key = start >= 8 && length <= 8 && digits ? key : 0;
    return true;
#else
    return false;
#endif
  }

private:
  static constexpr std::size_t kChunk = 4096;

  bool NextRun(std::size_t &start, std::size_t &end) {
    if (taken_ + 2 > listed_ && !ListRuns())
      return false;
    start = runs_[taken_];
    end = runs_[taken_ + 1];
    taken_ += 2;
    return true;
  }

  // Lists the starts and ends of the runs of the next chunk, after the
  // start of a run that an earlier chunk left open; false at the end.
  bool ListRuns() {
    std::size_t n = 0;
    if (taken_ < listed_)
      runs_[n++] = runs_[taken_];
    taken_ = 0;
    const std::size_t stop = std::min(size_, scanned_ + kChunk);
    for (; scanned_ < stop; scanned_ += 64) {
      const std::uint64_t ends = LineEnds(scanned_);
      // A run starts after a line-end byte and ends at one: its bounds are
      // where the mask changes.
      std::uint64_t bounds = ends ^ ((ends << 1) | endBefore_);
      endBefore_ = ends >> 63;
      if (size_ - scanned_ < 64)
        bounds &= (std::uint64_t(1) << (size_ - scanned_)) - 1;
      const auto at = static_cast<std::uint32_t>(scanned_);
      // Four bounds (two lines) per block are taken without a test, any
      // more one by one.
      for (int i = 0; i < 4; ++i) {
        runs_[n] = at + static_cast<std::uint32_t>(std::countr_zero(bounds));
        n += bounds != 0;
        bounds &= bounds - 1;
      }
      for (; bounds != 0; bounds &= bounds - 1)
        runs_[n++] = at + static_cast<std::uint32_t>(std::countr_zero(bounds));
    }
    scanned_ = stop;
    // The last line needs no end.
    if (scanned_ == size_ && n % 2 != 0)
      runs_[n++] = static_cast<std::uint32_t>(size_);
    listed_ = n;
    return n >= 2;
  }

  // The code of any line, byte by byte; kept apart from the usual lines'
  // loop, which it would only crowd.
  [[gnu::noinline]] bool CutCode(std::size_t start, std::size_t end, TCode::TTreeLine &code) const {
    TCodeLine line;
    Cut(start, end, line);
    return TreeCodeOfLine(line, text_, code);
  }

  void Cut(std::size_t start, std::size_t end, TCodeLine &line) const {
    const char *p = text_ + start;
    const char *e = text_ + end;
    line.Start = p;
    line.End = e;
    while (p < e && *p == '\t')
      ++p;
    line.Piece = p;
    line.PieceEnd = TabOrEnd(p, e);
  }

  // The first TAB in [p, e), or e. Codes are short: their TAB is mostly
  // found in the first eight bytes, tested at once (bytes after e but
  // inside the text may be looked at).
  const char *TabOrEnd(const char *p, const char *e) const {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101u;
      while (text_ + size_ - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t x = word ^ (kOnes * '\t');
        // The lowest byte set here is the first TAB; bytes above may be
        // set wrongly.
        if (const std::uint64_t hits = (x - kOnes) & ~x & (kOnes * 0x80); hits != 0) {
          p += std::countr_zero(hits) / 8;
          return p < e ? p : e;
        }
        p += 8;
        if (p >= e)
          return e;
      }
    }
    while (p < e && *p != '\t')
      ++p;
    return p;
  }

  // The line-end bytes of the 64 bytes from `from` (< size_).
  std::uint64_t LineEnds(std::size_t from) const {
    const char *bytes = text_ + from;
    char tail[64];
    if (size_ - from < 64) {
      // The last block, padded with bytes that mark nothing.
      std::memset(tail, 'x', sizeof tail);
      std::memcpy(tail, bytes, size_ - from);
      bytes = tail;
    }
    std::uint64_t marks = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i * 16));
      const auto hits = static_cast<std::uint16_t>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
      marks |= std::uint64_t(hits) << (i * 16);
    }
#else
    for (int i = 0; i < 64; ++i)
      marks |= std::uint64_t(IsLineEnd(bytes[i])) << i;
#endif
    return marks;
  }

  const char *text_;
  std::size_t size_;
  std::size_t lastWindow_;      // lines from here have no 16 bytes to look at
  std::size_t scanned_ = 0;     // where the next chunk starts
  std::uint64_t endBefore_ = 1; // the byte before the chunk ends a line
  std::size_t listed_ = 0;      // the bounds in runs_
  std::size_t taken_ = 0;       // the bounds read from runs_
  // Starts and ends of runs, in turn; each block may write four past its own.
  std::uint32_t runs_[kChunk + 8];
};

// The lines of a string list, each taken whole, from their join.
class TJoinedCodeLines {
public:
  TJoinedCodeLines(const rtl::TStringList &list, std::string_view joined)
      : list_(list), joined_(joined) {}
  std::size_t Estimate() const { return static_cast<std::size_t>(list_.Count()); }
  bool First(TCodeLine &line) { return Next(line); }
  bool Next(TCodeLine &line) {
    if (index_ >= list_.Count())
      return false;
    const std::size_t size = list_[index_++].size();
    line.Start = joined_.data() + at_;
    line.End = line.Start + size;
    at_ += size;
    line.Piece = line.Start;
    while (line.Piece < line.End && *line.Piece == '\t')
      ++line.Piece;
    line.PieceEnd = std::find(line.Piece, line.End, '\t');
    return true;
  }
  static constexpr bool kListsRuns = false;
  template <class OnRoom, class OnCode> void ForEachCode(OnRoom &&onRoom, OnCode &&onCode) {
    onRoom(static_cast<std::size_t>(list_.Count()));
    TCodeLine line;
    TCode::TTreeLine code;
    while (Next(line))
      if (TreeCodeOfLine(line, joined_.data(), code))
        onCode(code);
  }

private:
  const rtl::TStringList &list_;
  std::string_view joined_;
  int index_ = 0;
  std::size_t at_ = 0;
};

// A load's texts are cut at 32-bit offsets.
void CheckCodeTextSize(std::size_t size) {
  if (size >= 0xFFFFFFFFu)
    throw rtl::EReadError("代码文件太大，无法装入！");
}

// gbk::CompareText(a, b) < 0 for neighbouring codes, which mostly differ
// first in an ASCII digit or letter after equal ASCII bytes: that pair
// decides the order alone, without the call.
[[gnu::noinline]] bool CodeBeforeByBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t p = 0;
  while (p < common && a[p] == b[p] && static_cast<unsigned char>(a[p]) < 0x80)
    ++p;
  if (p < common) {
    const char ca = gbk::AsciiUpper(a[p]);
    const char cb = gbk::AsciiUpper(b[p]);
    if (ca != cb && IsCodeAlnum(ca) && IsCodeAlnum(cb))
      return ca < cb;
  }
  return gbk::CompareText(a, b) < 0;
}

// The same, deciding from the first eight bytes of both codes when they
// differ there; the codes lie in a text ending at textEnd.
[[gnu::always_inline]] inline bool CodeBefore(std::string_view a, std::string_view b,
                                              const char *textEnd) {
  if constexpr (std::endian::native == std::endian::little) {
    if (textEnd - a.data() >= 8 && textEnd - b.data() >= 8) {
      std::uint64_t wa;
      std::uint64_t wb;
      std::memcpy(&wa, a.data(), 8);
      std::memcpy(&wb, b.data(), 8);
      if (const std::uint64_t diff = wa ^ wb; diff != 0) {
        const int at = std::countr_zero(diff) / 8;
        const std::uint64_t before = wa & ((std::uint64_t(1) << (at * 8)) - 1);
        if (static_cast<std::size_t>(at) < std::min(a.size(), b.size()) &&
            (before & 0x8080808080808080u) == 0) {
          const char ca = gbk::AsciiUpper(a[static_cast<std::size_t>(at)]);
          const char cb = gbk::AsciiUpper(b[static_cast<std::size_t>(at)]);
          if (ca != cb && IsCodeAlnum(ca) && IsCodeAlnum(cb))
            return ca < cb;
        }
      }
    }
  }
  return CodeBeforeByBytes(a, b);
}

// The column'th TAB-separated piece of a code's texts; false when the
// texts have fewer pieces.
bool CodeColumnPiece(std::string_view texts, int column, std::string_view &piece) {
  std::size_t start = 0;
  for (int k = 0; k < column; ++k) {
    const std::size_t tab = texts.find('\t', start);
    if (tab == std::string_view::npos)
      return false;
    start = tab + 1;
  }
  const std::size_t tab = texts.find('\t', start);
  piece = texts.substr(start, tab == std::string_view::npos ? tab : tab - start);
  return true;
}

bool CodeMarkerAt(std::string_view text, std::size_t pos, std::string_view marker,
                  bool ignoreCase) {
  if (text.size() - pos < marker.size())
    return false;
  const std::string_view here = text.substr(pos, marker.size());
  return ignoreCase ? gbk::SameText(here, marker) : here == marker;
}

} // namespace

// --- Loading -------------------------------------------------------------------------------

struct TCode::TSpareMemory {
  TCodeEntries Entries;
  std::string Text;
};

// Groups larger than this give their memory back to the system.
constexpr std::size_t kMaxSpareCodeText = std::size_t(16) << 20;

TCode::TSpareMemory &TCode::Spare() {
  thread_local TSpareMemory spare;
  return spare;
}

TCode::~TCode() {
  GiveBackMemory();
}

void TCode::GiveBackMemory() {
  TSpareMemory &spare = Spare();
  if (text_.capacity() > kMaxSpareCodeText || text_.capacity() <= spare.Text.capacity())
    return;
  entries_.clear();
  // The spare text is kept filled to its capacity, so that the next load
  // shortens it to the file's size instead of zero-filling that much.
  text_.resize(text_.capacity());
  spare.Entries.swap(entries_);
  spare.Text.swap(text_);
}

void TCode::TakeSpareMemory() {
  TSpareMemory &spare = Spare();
  if (spare.Text.capacity() <= text_.capacity())
    return;
  entries_.swap(spare.Entries);
  text_.swap(spare.Text);
}

void TCode::Clear() {
  entries_.clear();
  text_.clear();
  sorted_.clear();
  std::fill(std::begin(segments_), std::end(segments_), 0);
  levelCount_ = 0;
  totalLength_ = 0;
  treeForm_ = false;
  hasStructureLine_ = false;
  for (std::string *text :
       {&GroupCondition, &Condition, &TopCodeExp, &TopCodeText, &SumCondition, &SumConditionExp,
        &CodeSumCondition, &CodeSumConditionExp, &SumToParentCondition, &SumToParentConditionExp})
    text->clear();
  HideTopCode = false;
  AllowServerCache = true;
}

void TCode::ReadOptions(const common::TStringMap &options) {
  GroupCondition = options.ValueOf("code.conditionhzexp");
  Condition = options.ValueOf("code.condition");
  TopCodeExp = options.ValueOf("code.topcodehzexp");
  TopCodeText = options.ValueOf("code.topcode");
  SumCondition = options.ValueOf("code.sumcondition");
  SumConditionExp = common::UnescapeText(options.ValueOf("code.sumconditionhzexp"));
  CodeSumCondition = options.ValueOf("code.codesumcondition");
  CodeSumConditionExp = common::UnescapeText(options.ValueOf("code.codesumconditionhzexp"));
  SumToParentCondition = options.ValueOf("code.codesumtoparentcondition");
  SumToParentConditionExp =
      common::UnescapeText(options.ValueOf("code.codesumtoparentconditionhzexp"));
  HideTopCode = options.BoolValueOf("code.notshowtopcode", false);
  AllowServerCache = options.BoolValueOf("code.allowServerCodeCache", true);
}

void TCode::LoadFromFile(const std::string &path, bool treeForm, const std::string &optionsPath) {
  Clear();
  TakeSpareMemory();
  {
    rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    const std::int64_t size = file.Size() - file.Position();
    CheckCodeTextSize(static_cast<std::size_t>(size > 0 ? size : 0));
    text_.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    file.ReadBuffer(text_.data(), static_cast<std::int64_t>(text_.size()));
  }
  const std::string options =
      optionsPath.empty() ? common::ChangeFileExt(path, ".CO$") : optionsPath;
  if (fs::FileExists(options)) {
    common::TStringMap map;
    map.LoadFromFile(options);
    ReadOptions(map);
  }
  treeForm_ = treeForm;
  TCodeFileLines lines(text_);
  if (treeForm)
    BuildTree(lines);
  else
    ParseLines(lines);
  name_ = common::TextBeforeFirst(common::ExtractFileName(path) + ".", ".");
}

void TCode::LoadFromLines(const rtl::TStringList &lines, const std::string &name, bool treeForm) {
  Clear();
  TakeSpareMemory();
  treeForm_ = treeForm;
  std::size_t total = 0;
  for (const std::string &line : lines)
    total += line.size();
  CheckCodeTextSize(total);
  text_.clear();
  text_.reserve(total);
  for (const std::string &line : lines)
    text_ += line;
  TJoinedCodeLines joined(lines, text_);
  if (treeForm)
    BuildTree(joined);
  else
    ParseLines(joined);
  name_ = name;
}

// The code of a line (without its indentation) and the place of its texts.
void TCode::AddCode(std::string_view line, const TCodeProperty &prop) {
  // Codes are short: a plain loop finds their end sooner than a search.
  std::size_t tab = 0;
  while (tab < line.size() && line[tab] != '\t')
    ++tab;
  const std::string_view code = TrimCodeText(line.substr(0, tab));
  TCodeEntry entry;
  entry.CodeStart = static_cast<std::uint32_t>(code.data() - text_.data());
  entry.CodeEnd = entry.CodeStart + static_cast<std::uint32_t>(code.size());
  entry.LineEnd = static_cast<std::uint32_t>(line.data() - text_.data() + line.size());
  entry.Prop = prop;
  entries_.push_back(entry);
}

template <class Lines> void TCode::ParseLines(Lines &lines) {
  TCodeLine line;
  if (!lines.First(line))
    return;
  const std::string_view structure = line.Whole();
  hasStructureLine_ = true;
  std::size_t start = 0;
  while (levelCount_ < kMaxCodeSegments && start <= structure.size()) {
    const std::size_t tab = structure.find('\t', start);
    const std::string piece = rtl::Trim(
        structure.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (piece.empty())
      break;
    const int length = rtl::StrToInt(piece);
    if (length < 1 || length > kMaxCodeSegmentLength)
      throw rtl::EConvertError(CodeStructureErrorText);
    segments_[levelCount_++] = length;
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  totalLength_ = std::accumulate(std::begin(segments_), std::end(segments_), 0);

  // The codes are kept sorted by the name order; codes equal in it keep
  // the order of their whole (trimmed) lines.
  const std::size_t expected = lines.Estimate();
  entries_.reserve(expected);
  const auto wholeLine = [this](const TCodeEntry &e) {
    const std::uint32_t end = TextStart(e) == kNoTexts ? e.CodeEnd : e.LineEnd;
    return std::string_view(text_.data() + e.CodeStart, end - e.CodeStart);
  };
  const auto code = [this](const TCodeEntry &e) {
    return std::string_view(text_.data() + e.CodeStart, e.CodeEnd - e.CodeStart);
  };
  const auto less = [&](const TCodeEntry &a, const TCodeEntry &b) {
    const int byCode = gbk::CompareText(code(a), code(b));
    return byCode != 0 ? byCode < 0 : gbk::CompareText(wholeLine(a), wholeLine(b)) < 0;
  };
  bool inOrder = true;
  while (lines.Next(line)) {
    const std::string_view raw = line.Whole();
    if (IsBlankCodeLine(raw))
      continue;
    AddCode(TrimCodeText(raw), TCodeProperty{});
    inOrder =
        inOrder && (entries_.size() < 2 || !less(entries_.back(), entries_[entries_.size() - 2]));
  }
  if (!inOrder)
    std::stable_sort(entries_.begin(), entries_.end(), less);
  const int count = CodeCount();
  for (int i = 0; i < count; ++i) {
    TCodeProperty &prop = entries_[static_cast<std::size_t>(i)].Prop;
    prop.PrevSibling = i - 1;
    prop.NextSibling = i + 1 < count ? i + 1 : -1;
  }
  if (IsLeveled())
    LinkLevels();
}

// One level of LinkLevels: the codes from `pos` on that begin with the
// prefix become children of `parent`; each takes as its own children the
// codes after it that share one more segment. The depth is the level
// count, at most ten.
void TCode::LinkLevelStep(int level, std::string_view prefix, int parent, int &pos) {
  const int count = CodeCount();
  int previous = -1;
  while (pos < count) {
    const std::string_view code = Code(static_cast<std::size_t>(pos));
    if (!code.starts_with(prefix))
      break;
    const int current = pos;
    TCodeProperty &prop = entries_[static_cast<std::size_t>(current)].Prop;
    prop.Parent = parent;
    prop.PrevSibling = previous;
    ++pos;
    if (level < levelCount_) {
      const std::size_t width = prefix.size() + static_cast<std::size_t>(segments_[level]);
      LinkLevelStep(level + 1, code.substr(0, width), current, pos);
    }
    entries_[static_cast<std::size_t>(current)].Prop.NextSibling = pos < count ? pos : -1;
    previous = current;
  }
  if (previous >= 0)
    entries_[static_cast<std::size_t>(previous)].Prop.NextSibling = -1;
}

void TCode::LinkLevels() {
  int pos = 0;
  LinkLevelStep(0, {}, -1, pos);
  if (!entries_.empty())
    entries_.back().Prop.NextSibling = -1;
}

bool TCode::CodeBeforePrevious(int index) const {
  return CodeBefore(Code(static_cast<std::size_t>(index)),
                    Code(static_cast<std::size_t>(index - 1)), text_.data() + text_.size());
}

// A code of the tree form, whatever its line: the indentation steps it
// ends or begins, kept on an explicit stack so that a file indented
// thousands of levels deep cannot exhaust the stack.
void TCode::AddTreeCode(TTreeReading &reading, const TTreeLine &line) {
  const auto depth = static_cast<int>(line.Depth);
  const int index = reading.Count;
  int previous = index - 1;
  if (depth != reading.Step.depth) {
    TTreeStep &step = reading.Step;
    step.last = previous;
    while (depth < step.depth) {
      // The step ends: its last code has no next sibling.
      if (step.last >= 0)
        entries_[static_cast<std::size_t>(step.last)].Prop.NextSibling = -1;
      step = reading.Outer.back();
      reading.Outer.pop_back();
    }
    if (depth > step.depth) {
      reading.Deepest = std::max(reading.Deepest, depth);
      reading.Outer.push_back(step);
      step = {depth, index - 1, -1};
      if (index > 0)
        entries_[static_cast<std::size_t>(index - 1)].Prop.NextSibling = -1;
    } else if (step.last >= 0) {
      entries_[static_cast<std::size_t>(step.last)].Prop.NextSibling = index;
    }
    previous = step.last;
  }
  PutTreeEntry(*reading.Entry++, line, {reading.Step.parent, index + 1, previous});
  reading.Longest = std::max(reading.Longest, line.CodeEnd - line.CodeStart);
  if (std::min(line.Key, reading.PreviousKey) != 0)
    reading.OutOfOrder |= line.Key < reading.PreviousKey;
  else if (index > 0 && !reading.OutOfOrder)
    reading.OutOfOrder = CodeBeforePrevious(index);
  reading.PreviousKey = line.Key;
  ++reading.Count;
}

// The usual lines of a stretch, up to the first that is not: a short code
// at the indentation of the code before, keyed as that one is. The loop
// calls nothing and holds what it needs apart from the reading, so that
// all of it stays in registers.
const std::uint32_t *TCode::AddUsualTreeCodes(TTreeReading &reading, const std::uint32_t *run,
                                              const std::uint32_t *end, const char *text,
                                              std::size_t lastWindow) {
  TCodeEntry *entry = reading.Entry;
  int index = reading.Count;
  const int depth = reading.Step.depth;
  const int parent = reading.Step.parent;
  std::uint32_t longest = reading.Longest;
  std::uint64_t previousKey = reading.PreviousKey;
  bool outOfOrder = reading.OutOfOrder;
  // Codes without a key are put in order by name, one by one.
  if (previousKey == 0 && !outOfOrder)
    return run;
  for (; run != end; run += 2) {
    TTreeLine line;
    if (!TCodeFileLines::ShortCode(text, lastWindow, run[0], run[1], line) ||
        static_cast<int>(line.Depth) != depth || (line.Key == 0 && !outOfOrder))
      break;
    // The code before is at the same step: the previous sibling.
    PutTreeEntry(*entry++, line, {parent, index + 1, index - 1});
    longest = std::max(longest, line.CodeEnd - line.CodeStart);
    outOfOrder |= line.Key < previousKey;
    previousKey = line.Key;
    ++index;
  }
  reading.Entry = entry;
  reading.Count = index;
  reading.Longest = longest;
  reading.PreviousKey = previousKey;
  reading.OutOfOrder = outOfOrder;
  return run;
}

// A code is first taken to be followed by its next sibling, as most are;
// a deeper code, the end of a step or of the group puts that right.
template <class Lines> void TCode::BuildTree(Lines &lines) {
  TTreeReading reading;
  entries_.reserve(lines.Estimate());
  const auto makeRoom = [&](std::size_t more) {
    entries_.resize(static_cast<std::size_t>(reading.Count) + more);
    reading.Entry = entries_.data() + reading.Count;
  };
  if constexpr (Lines::kListsRuns) {
    lines.ForEachStretch([&](const std::uint32_t *run, const std::uint32_t *end) {
      makeRoom(static_cast<std::size_t>(end - run) / 2);
      while ((run = AddUsualTreeCodes(reading, run, end, lines.Text(), lines.LastWindow())) !=
             end) {
        if (TTreeLine line; lines.CodeOfRun(run[0], run[1], line))
          AddTreeCode(reading, line);
        run += 2;
      }
    });
  } else {
    lines.ForEachCode(makeRoom, [&](const TTreeLine &line) { AddTreeCode(reading, line); });
  }
  entries_.resize(static_cast<std::size_t>(reading.Count));
  if (!entries_.empty())
    entries_.back().Prop.NextSibling = -1;
  levelCount_ = reading.Deepest + 1;
  totalLength_ = static_cast<int>(std::min<std::uint32_t>(reading.Longest, 0x7FFFFFFF));
  if (reading.OutOfOrder) {
    sorted_.resize(entries_.size());
    std::iota(sorted_.begin(), sorted_.end(), 0);
    std::stable_sort(sorted_.begin(), sorted_.end(), [this](std::int32_t a, std::int32_t b) {
      return gbk::CompareText(Code(static_cast<std::size_t>(a)),
                              Code(static_cast<std::size_t>(b))) < 0;
    });
  }
}

// --- Writing -------------------------------------------------------------------------------

std::string TCode::FileText() const {
  std::string text;
  if (!treeForm_ && hasStructureLine_) {
    for (int i = 0; i < levelCount_; ++i)
      text += (i ? "\t" : "") + std::to_string(segments_[i]);
    text += "\r\n";
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (treeForm_)
      text.append(static_cast<std::size_t>(entries_[i].Depth), '\t');
    text += Code(i);
    if (const std::uint32_t start = TextStart(entries_[i]); start != kNoTexts) {
      text += '\t';
      text.append(text_, start, entries_[i].LineEnd - start);
    }
    text += "\r\n";
  }
  return text;
}

void TCode::SaveToFile(const std::string &path) const {
  fs::ReplaceFile(path, FileText());
}

// --- Look-ups ------------------------------------------------------------------------------

int TCode::SegmentLength(int n) const {
  return n >= 1 && n <= levelCount_ && n <= kMaxCodeSegments ? segments_[n - 1] : 0;
}

int TCode::IndexOfCode(std::string_view code) const {
  // The name order is blind to ASCII case, so codes such as "c" and "C"
  // stand side by side in it: the exact one is among the run of equals.
  // A group in the name order is searched in place, else through sorted_.
  const bool direct = sorted_.empty();
  const auto at = [&](std::size_t rank) {
    return direct ? rank : static_cast<std::size_t>(sorted_[rank]);
  };
  std::size_t low = 0;
  std::size_t high = entries_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (gbk::CompareText(Code(at(mid)), code) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  for (; low < entries_.size() && gbk::CompareText(Code(at(low)), code) == 0; ++low)
    if (Code(at(low)) == code)
      return static_cast<int>(at(low));
  return -1;
}

std::string TCode::CodeAt(int index) const {
  return ValidIndex(index) ? std::string(Code(static_cast<std::size_t>(index))) : std::string();
}

bool TCode::ColumnAt(int index, int column, std::string_view &piece) const {
  if (!ValidIndex(index) || column < 0)
    return false;
  const TCodeEntry &entry = entries_[static_cast<std::size_t>(index)];
  const std::uint32_t start = TextStart(entry);
  return start != kNoTexts &&
         CodeColumnPiece(std::string_view(text_).substr(start, entry.LineEnd - start), column,
                         piece);
}

std::string TCode::FieldAt(int index, int column) const {
  std::string_view piece;
  return ColumnAt(index, column, piece) ? std::string(piece) : std::string();
}

std::string TCode::GetCodeField(std::string_view code, int column) const {
  return FieldAt(IndexOfCode(code), column);
}

const TCodeProperty *TCode::PropertyAt(int index) const {
  return ValidIndex(index) ? &entries_[static_cast<std::size_t>(index)].Prop : nullptr;
}

const TCodeProperty *TCode::PropertyOf(std::string_view code) const {
  return PropertyAt(IndexOfCode(code));
}

std::string TCode::CodeByField(std::string_view text, int column) const {
  std::string_view piece;
  for (int i = 0; i < CodeCount(); ++i)
    if (ColumnAt(i, column, piece) && piece == text)
      return CodeAt(i);
  return std::string();
}

void TCode::ListCodes(rtl::TStringList &target, int column, bool withText) const {
  for (int i = 0; i < CodeCount(); ++i)
    target.Add(withText ? CodeAt(i) + " " + FieldAt(i, column) : CodeAt(i));
}

void TCode::SearchCodes(std::string_view pattern, common::TStringMap *result,
                        const TCodeSearchFilter &filter) const {
  if (pattern.empty() || !result)
    return;
  result->Clear();
  const std::string upper = gbk::UpperCase(pattern);
  for (int i = 0; i < CodeCount(); ++i) {
    const std::string code = CodeAt(i);
    const std::string text = FieldAt(i, 0);
    if (gbk::Find(gbk::UpperCase(code), upper) == std::string::npos &&
        gbk::Find(gbk::UpperCase(text), upper) == std::string::npos)
      continue;
    if (!filter || filter(*this, code))
      result->SetValue(code, text);
  }
}

std::string TCode::CodesOfFieldList(std::string_view text, int column) const {
  if (text.empty())
    return std::string();
  common::TStringArray items = common::SplitToArray(text, ",");
  bool matched = false;
  for (std::string &item : items) {
    item = CodeByField(item, column);
    matched = matched || !item.empty();
  }
  return matched ? common::JoinStringArray(items, ",") : std::string();
}

std::string TCode::InputToCode(std::string_view text, int column, int mode) const {
  if (text.empty() || HasCodeText(text) || mode <= 0)
    return std::string(text);
  std::string candidate;
  switch (mode) {
  case 1:
    candidate = CodeByField(text, column);
    break;
  case 2:
    candidate = common::TextBeforeFirst(text, " ");
    break;
  case 3:
    candidate = common::TextAfterFirst(text, " ");
    break;
  case 4:
    candidate = common::TextBeforeFirst(text, "(");
    break;
  default:
    candidate = common::TextBeforeFirst(common::TextAfterFirst(text, "("), ")");
    break;
  }
  if (candidate.empty())
    candidate = std::string(text);
  if (!HasCodeText(candidate))
    candidate = CodeByField(candidate, column);
  return candidate;
}

std::string TCode::CodeOfInput(std::string_view input, int column, int displayFormat) const {
  std::string code = InputToCode(input, column, displayFormat);
  return code.empty() ? std::string(input) : code;
}

// --- Hierarchy -----------------------------------------------------------------------------

int TCode::ParentIndex(int index) const {
  return ValidIndex(index) ? entries_[static_cast<std::size_t>(index)].Prop.Parent : -1;
}

int TCode::NextSiblingIndex(int index) const {
  return ValidIndex(index) ? entries_[static_cast<std::size_t>(index)].Prop.NextSibling : -1;
}

int TCode::PrevSiblingIndex(int index) const {
  return ValidIndex(index) ? entries_[static_cast<std::size_t>(index)].Prop.PrevSibling : -1;
}

int TCode::FirstChildIndex(int index) const {
  return ValidIndex(index) && ParentIndex(index + 1) == index ? index + 1 : -1;
}

std::string TCode::ParentCode(std::string_view code) const {
  if (IsFlat())
    return std::string();
  return CodeAt(ParentIndex(IndexOfCode(code)));
}

bool TCode::IsTopCode(std::string_view code) const {
  const int index = IndexOfCode(code);
  return index >= 0 && ParentIndex(index) < 0;
}

bool TCode::IsLeafCode(std::string_view code) const {
  if (IsFlat())
    return true;
  const int index = IndexOfCode(code);
  return index >= 0 && IsLeafIndex(index);
}

bool TCode::IsLeafIndex(int index) const {
  if (IsFlat() || !ValidIndex(index) || index == CodeCount() - 1)
    return true;
  return ParentIndex(index + 1) != index;
}

bool TCode::DescendsFrom(std::string_view ancestor, std::string_view code, bool anyLevel) const {
  int parent = ParentIndex(IndexOfCode(code));
  while (parent >= 0) {
    if (Code(static_cast<std::size_t>(parent)) == ancestor)
      return true;
    if (!anyLevel)
      return false;
    parent = ParentIndex(parent);
  }
  return false;
}

int TCode::LevelOfCode(std::string_view code) const {
  return levelCount_ < 2 ? 0 : LevelOfIndex(IndexOfCode(code));
}

int TCode::LevelOfIndex(int index) const {
  if (levelCount_ < 2)
    return 0;
  if (!ValidIndex(index))
    return -1;
  int level = 0;
  for (int parent = ParentIndex(index); parent >= 0; parent = ParentIndex(parent))
    ++level;
  return level;
}

void TCode::SubCodes(std::string_view code, rtl::TStringList &target, bool includeSelf) const {
  if (code.empty()) {
    for (int i = 0; i < CodeCount(); ++i)
      target.Add(CodeAt(i));
    return;
  }
  const int index = IndexOfCode(code);
  if (index < 0)
    return;
  if (includeSelf)
    target.Add(CodeAt(index));
  const int next = NextSiblingIndex(index);
  for (int i = index + 1; i < CodeCount() && (next < 0 || i < next); ++i) {
    // Parents come before their children, so the walk up ends below i.
    int parent = ParentIndex(i);
    while (parent > index)
      parent = ParentIndex(parent);
    if (parent != index)
      break;
    target.Add(CodeAt(i));
  }
}

// --- Conditions ----------------------------------------------------------------------------

bool FillCodeMarkers(std::string_view text, const std::vector<TCodeMarker> &markers,
                     bool ignoreCase, std::string &result) {
  result.clear();
  bool inLiteral = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = gbk::CharLen(text, i);
    if (len == 1 && text[i] == '"')
      inLiteral = !inLiteral;
    const TCodeMarker *found = nullptr;
    if (len == 1 && text[i] == '@')
      for (const TCodeMarker &m : markers)
        if (CodeMarkerAt(text, i, m.Marker, ignoreCase)) {
          found = &m;
          break;
        }
    if (!found) {
      result.append(text.substr(i, len));
      i += len;
      continue;
    }
    std::string literal;
    if (found->Numeric) {
      if (found->Value.empty() || !std::all_of(found->Value.begin(), found->Value.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      literal = found->Value;
    } else if (!MakeTextLiteral(found->Value, literal)) {
      return false;
    }
    result += inLiteral ? std::string(found->Value) : literal;
    i += found->Marker.size();
  }
  return true;
}

bool TCode::Holds(std::string_view expression, std::string_view code, std::string_view report,
                  std::string_view cell, std::string_view parent) const {
  if (!evaluator_)
    return false;
  std::string text;
  if (!FillCodeMarkers(expression,
                       {{"@code", code}, {"@rpt", report}, {"@parent", parent}, {"@cell", cell}},
                       false, text))
    return false;
  const std::string result = evaluator_(std::string(report), text);
  return result == "T" || result == "TRUE";
}

bool TCode::MatchesCondition(std::string_view code, std::string_view report, bool skipCondition,
                             std::string_view cell, std::string_view condition) const {
  bool holds = true;
  if (!condition.empty() && !skipCondition)
    holds = Holds(condition, code, report, cell, ParentCode(code));
  if (!holds || TopCodeExp.empty())
    return holds;
  const std::string top = TopCodeFor(report, cell);
  if (top.empty())
    return false;
  return code == top || DescendsFrom(top, code, true);
}

std::string TCode::TopCodeFor(std::string_view report, std::string_view cell) const {
  if (TopCodeExp.empty() || !evaluator_)
    return std::string();
  std::string text;
  if (!FillCodeMarkers(TopCodeExp, {{"@rpt", report}, {"@cell", cell}}, true, text))
    return std::string();
  return evaluator_(std::string(report), text);
}

bool TCode::EvalCodeExpression(std::string_view expression, std::string_view code,
                               std::string_view report, std::string_view cell,
                               std::string_view parent) const {
  if (expression.empty() || !evaluator_)
    return true;
  return Holds(expression, code, report, cell, parent);
}

bool TCode::IsSumCode(std::string_view code, std::string_view report, std::string_view cell) const {
  return !IsLeafCode(code) && EvalCodeExpression(CodeSumConditionExp, code, report, cell, {});
}

// --- Folder helpers ------------------------------------------------------------------------

std::vector<std::string> CodeFilesOfFolder(const std::string &folder, std::string_view ext) {
  std::vector<std::string> names;
  if (const auto entries = fs::ListDir(folder, "*" + std::string(ext)))
    for (const fs::DirEntry &entry : *entries)
      if (!entry.isDirectory)
        names.push_back(entry.name);
  return names;
}

void CodeGroupFileNames(const std::string &folder, rtl::TStringList &target) {
  for (const std::string &name : CodeFilesOfFolder(folder, ".COD"))
    target.Add(common::TextBeforeFirst(name + ".", "."));
}

bool IsSafeCodeGroupName(std::string_view name) {
  if (!common::IsValidFileName(name) || name == "." || name == "..")
    return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

std::string AuditLevelGroupFileText() {
  static constexpr const char *kLines[] = {
      "2",
      "SH\t默认\tL_ID(1)=\"\"\t0",
      "ZJ\t总局\tL_ID(1)=\"000000\"\t1",
      "SJ\t省局\tAND((Right(L_ID(1), 4)=\"0000\"), (L_ID(1) <> \"000000\"))\t2",
      "DS\t地市\tAND((Right(L_ID(1), 2)=\"00\"), (Right(L_ID(1), 4)<>\"0000\"))\t3",
      "XQ\t县区\tRight(L_ID(1), 2)<>\"00\"\t4",
  };
  std::string text;
  for (const char *line : kLines)
    text += std::string(line) + "\r\n";
  return text;
}

} // namespace taskmodel
