/*
 * Loads a list of codes with their TAB-separated texts and answers look-ups, parent and child
 * questions and conditions on it. Both loaders clear the object, put the whole source in text_ and
 * cut it into views; ParseLines then sorts the codes and links them by prefix, while BuildTree
 * keeps file order, links by indentation and sorts an index beside it. The arrays codes_, columns_
 * and props_ run in parallel, and columns_ holds offsets into text_, which must stay as loaded. A
 * first child directly follows its parent in both forms, and the hierarchy methods depend on that.
 */
#include "share/api/code_group.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/files/file_utils.h"
#include "common/text/string_map.h"
#include "common/text/text_helpers.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_utils.h"
#include "platform/text/gbk.h"

namespace shareapi {

namespace {

// The lines of a code file as a string list reads them: CR, LF or CR LF
// ends a line, and a last line needs no end. Each found break is kept
// until passed, so every byte is looked at once.
std::vector<std::string_view> CodeFileLines(std::string_view text) {
  // A text that ends with a break gives no empty line after it, but an empty line between breaks
  // is kept: "a", CR LF, CR LF, "b" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  const char *p = text.data();
  const char *const end = p + text.size();
  auto next = [end](const char *from, char c) {
    const void *at = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return at ? static_cast<const char *>(at) : end;
  };
  // The next CR and LF at or after p, or end.
  const char *cr = next(p, '\r');
  const char *lf = next(p, '\n');
  while (p < end) {
    if (cr < p)
      cr = next(p, '\r');
    if (lf < p)
      lf = next(p, '\n');
    const char *stop = std::min(cr, lf);
    lines.emplace_back(p, static_cast<std::size_t>(stop - p));
    p = stop;
    // The CR test comes before the LF test, so CR LF is passed as one break while LF CR makes two.
    if (p < end && *p == '\r')
      ++p;
    if (p < end && *p == '\n')
      ++p;
  }
  return lines;
}

bool IsCodeBlank(char c) {
  // The cast keeps GBK bytes from 0x80 up from counting as blanks where char is signed and they
  // would be negative.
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

// The column'th TAB-separated piece of a code's texts; false when the
// texts have fewer pieces.
bool CodeColumnPiece(std::string_view texts, int column, std::string_view &piece) {
  // Column 0 is the first piece. For A, B and C parted by TABs and column 1, start moves to 2 and
  // the next TAB is at 3, which gives "B". An empty text still has one piece, the empty one.
  std::size_t start = 0;
  for (int k = 0; k < column; ++k) {
    const std::size_t tab = texts.find('\t', start);
    if (tab == std::string_view::npos)
      return false;
    start = tab + 1;
  }
  const std::size_t tab = texts.find('\t', start);
  // When no TAB follows, npos serves as the length and the last piece runs to the end.
  piece = texts.substr(start, tab == std::string_view::npos ? tab : tab - start);
  return true;
}

// The lines of a string list copied into one text, and each line's place
// in it.
std::vector<std::string_view> JoinCodeLines(const rtl::TStringList &list, std::string &text) {
  std::size_t total = 0;
  for (const std::string &line : list)
    total += line.size();
  text.clear();
  text.reserve(total);
  for (const std::string &line : list)
    text += line;
  // The views are made once all lines are copied, as an append that moved the text would leave
  // them dangling. They must point into this text because AddCode turns them into offsets.
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  std::size_t at = 0;
  for (const std::string &line : list) {
    lines.emplace_back(text.data() + at, line.size());
    at += line.size();
  }
  return lines;
}

// True when the items are already in order: a load then needs no sort, as
// code files mostly are.
template <class T, class Less> bool InCodeOrder(const std::vector<T> &items, Less less) {
  return std::is_sorted(items.begin(), items.end(), less);
}

bool CodeMarkerAt(std::string_view text, std::size_t pos, std::string_view marker,
                  bool ignoreCase) {
  // pos must not lie past the end: the subtraction is unsigned and would wrap.
  if (text.size() - pos < marker.size())
    return false;
  const std::string_view here = text.substr(pos, marker.size());
  return ignoreCase ? gbk::SameText(here, marker) : here == marker;
}

} // namespace

// --- Loading -------------------------------------------------------------------------------

void TCode::Clear() {
  // Both loaders call this first. The segments must return to 0 since ParseLines adds up the whole
  // array. The options return to their defaults and stay there after LoadFromLines, which reads
  // none; evaluator_ is left alone.
  codes_.clear();
  props_.clear();
  columns_.clear();
  text_.clear();
  sorted_.clear();
  depths_.clear();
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

void TCode::ReadOptions(const TStringMap &options) {
  GroupCondition = options.ValueOf("code.conditionhzexp");
  Condition = options.ValueOf("code.condition");
  TopCodeExp = options.ValueOf("code.topcodehzexp");
  TopCodeText = options.ValueOf("code.topcode");
  SumCondition = options.ValueOf("code.sumcondition");
  // Just the three sum expressions go through UnescapeText; the other texts are taken as they
  // stand.
  SumConditionExp = UnescapeText(options.ValueOf("code.sumconditionhzexp"));
  CodeSumCondition = options.ValueOf("code.codesumcondition");
  CodeSumConditionExp = UnescapeText(options.ValueOf("code.codesumconditionhzexp"));
  SumToParentCondition = options.ValueOf("code.codesumtoparentcondition");
  SumToParentConditionExp = UnescapeText(options.ValueOf("code.codesumtoparentconditionhzexp"));
  HideTopCode = options.BoolValueOf("code.notshowtopcode", false);
  AllowServerCache = options.BoolValueOf("code.allowServerCodeCache", true);
}

// Without optionsPath the options are looked for beside the code file, "X.CO$" for "X.COD"; when
// that file is missing, the defaults set by Clear stay.
void TCode::LoadFromFile(const std::string &path, bool treeForm, const std::string &optionsPath) {
  Clear();
  {
    rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    const std::int64_t size = file.Size() - file.Position();
    text_.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    file.ReadBuffer(text_.data(), static_cast<std::int64_t>(text_.size()));
  }
  // The lines are views into text_, so it must not change from here on.
  const std::vector<std::string_view> lines = CodeFileLines(text_);
  const std::string options = optionsPath.empty() ? ChangeFileExt(path, ".CO$") : optionsPath;
  if (fs::FileExists(options)) {
    TStringMap map;
    map.LoadFromFile(options);
    ReadOptions(map);
  }
  treeForm_ = treeForm;
  if (treeForm)
    BuildTree(lines);
  else
    ParseLines(lines);
  // The added dot gives a name without an extension something to stop at: "UNIT.COD" and "UNIT"
  // both give "UNIT".
  name_ = TextBeforeFirst(ExtractFileName(path) + ".", ".");
}

void TCode::LoadFromLines(const rtl::TStringList &lines, const std::string &name, bool treeForm) {
  Clear();
  treeForm_ = treeForm;
  const std::vector<std::string_view> joined = JoinCodeLines(lines, text_);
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
  if (tab == line.size())
    tab = std::string_view::npos;
  codes_.emplace_back(TrimCodeText(line.substr(0, tab)));
  TColumnSpan span;
  if (tab != std::string_view::npos) {
    // The line must be a view into text_ for this difference to mean anything. For "01", TAB,
    // "Sales" at offset 10 the TAB is at 2, so Start is 13 and Length 5.
    span.Start = static_cast<std::size_t>(line.data() - text_.data()) + tab + 1;
    span.Length = line.size() - tab - 1;
  }
  columns_.push_back(span);
  props_.push_back(prop);
}

void TCode::ParseLines(const std::vector<std::string_view> &lines) {
  if (lines.empty())
    return;
  // Set even when the first line is blank, so that FileText writes a first line again and a reload
  // does not take the first code for the structure.
  hasStructureLine_ = true;
  const std::string_view structure = lines.front();
  std::size_t start = 0;
  // The pieces 2, 2 and 3 give three levels and a total length of 7. An empty piece ends the
  // structure, and the count test keeps the writes inside segments_.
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

  // The lines are kept sorted by their codes; codes equal in the name
  // order keep the order of their whole lines.
  struct Parsed {
    std::string_view line; // trimmed
    std::string_view code;
  };
  std::vector<Parsed> parsed;
  parsed.reserve(lines.size());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (IsBlankCodeLine(lines[i]))
      continue;
    // Trimming takes TABs at the end too, so empty texts after the last filled one are dropped in
    // this form.
    const std::string_view line = TrimCodeText(lines[i]);
    parsed.push_back({line, TrimCodeText(line.substr(0, line.find('\t')))});
  }
  const auto less = [](const Parsed &a, const Parsed &b) {
    const int byCode = gbk::CompareText(a.code, b.code);
    return byCode != 0 ? byCode < 0 : gbk::CompareText(a.line, b.line) < 0;
  };
  if (!InCodeOrder(parsed, less))
    std::stable_sort(parsed.begin(), parsed.end(), less);
  const int count = static_cast<int>(parsed.size());
  codes_.reserve(parsed.size());
  props_.reserve(parsed.size());
  columns_.reserve(parsed.size());
  // Links all codes as one row of siblings first; LinkLevels overwrites these links when the codes
  // have levels.
  for (int i = 0; i < count; ++i) {
    TCodeProperty prop;
    prop.PrevSibling = i - 1;
    prop.NextSibling = i + 1 < count ? i + 1 : -1;
    AddCode(parsed[static_cast<std::size_t>(i)].line, prop);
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
    const std::string &code = codes_[static_cast<std::size_t>(pos)];
    // The first code without the prefix ends the step and stays at pos for the calling level.
    if (code.size() < prefix.size() || code.compare(0, prefix.size(), prefix) != 0)
      break;
    const int current = pos;
    TCodeProperty &prop = props_[static_cast<std::size_t>(current)];
    prop.Parent = parent;
    prop.PrevSibling = previous;
    ++pos;
    if (level < levelCount_) {
      const std::size_t width = prefix.size() + static_cast<std::size_t>(segments_[level]);
      // With segments 2 and 2 and the codes "01", "0101", "0102", "02", the prefix "01" lets the
      // inner step take the next two codes; pos comes back as 3, which makes "02" the next sibling
      // of "01". A code shorter than the width serves whole as the prefix.
      const std::string childPrefix = code.substr(0, width);
      LinkLevelStep(level + 1, childPrefix, current, pos);
    }
    // Provisional: the code at pos may belong to a higher level, so the last code of the step is
    // set back to -1 after the loop.
    props_[static_cast<std::size_t>(current)].NextSibling = pos < count ? pos : -1;
    previous = current;
  }
  if (previous >= 0)
    props_[static_cast<std::size_t>(previous)].NextSibling = -1;
}

void TCode::LinkLevels() {
  int pos = 0;
  // The empty prefix fits every code, so this one call goes through the whole list.
  LinkLevelStep(0, {}, -1, pos);
  if (!props_.empty())
    props_.back().NextSibling = -1;
}

// The indentation steps of the tree form, kept on an explicit stack so
// that a file indented thousands of levels deep cannot exhaust the stack.
void TCode::BuildTree(const std::vector<std::string_view> &lines) {
  struct Frame {
    int depth;
    int parent;
    int last; // the last code of this step, -1 before the first
  };
  // This first step is never popped, as no depth is below 0, so frames.back() is valid throughout.
  std::vector<Frame> frames{{0, -1, -1}};
  int deepest = 0;
  bool inOrder = true;
  codes_.reserve(lines.size());
  props_.reserve(lines.size());
  columns_.reserve(lines.size());
  depths_.reserve(lines.size());
  for (const std::string_view raw : lines) {
    // Blank lines take no index. For "A", then "B" and "C" with one TAB, then "D": B opens a step
    // with parent 0, C becomes B's next sibling, and D closes the step and becomes the next
    // sibling of A with index 3.
    if (IsBlankCodeLine(raw))
      continue;
    std::size_t tabs = 0;
    while (tabs < raw.size() && raw[tabs] == '\t')
      ++tabs;
    const int depth = static_cast<int>(std::min<std::size_t>(tabs, 0x7FFFFFFF));
    const int index = CodeCount();
    while (depth < frames.back().depth) {
      // The step ends: its last code has no next sibling.
      if (frames.back().last >= 0)
        props_[static_cast<std::size_t>(frames.back().last)].NextSibling = -1;
      frames.pop_back();
    }
    if (depth > frames.back().depth) {
      deepest = std::max(deepest, depth);
      // The parent is the code just before, however many TABs were added. An indented first code
      // gets -1 and so is a top code.
      frames.push_back({depth, index - 1, -1});
    }
    // Taken after the push, which may move the frames.
    Frame &frame = frames.back();
    TCodeProperty prop;
    prop.Parent = frame.parent;
    prop.PrevSibling = frame.last;
    if (frame.last >= 0)
      props_[static_cast<std::size_t>(frame.last)].NextSibling = index;
    frame.last = index;
    AddCode(raw.substr(tabs), prop);
    // There are no segments to add up in this form; the total length is that of the longest code.
    totalLength_ = std::max(totalLength_, static_cast<int>(codes_.back().size()));
    depths_.push_back(depth);
    // Code files mostly list their codes in the name order already.
    inOrder = inOrder &&
              (index == 0 || gbk::CompareText(codes_[static_cast<std::size_t>(index)],
                                              codes_[static_cast<std::size_t>(index - 1)]) >= 0);
  }
  // Counts TABs, not steps: a code with three TABs right under an unindented one makes four
  // levels.
  levelCount_ = deepest + 1;
  // codes_ stays in file order, because that order carries the tree; sorted_ lists its indexes in
  // name order for IndexOfCode. The stable sort leaves repeated codes in file order, so the first
  // of them is found.
  sorted_.resize(codes_.size());
  std::iota(sorted_.begin(), sorted_.end(), 0);
  if (!inOrder)
    std::stable_sort(sorted_.begin(), sorted_.end(), [this](std::int32_t a, std::int32_t b) {
      return gbk::CompareText(codes_[static_cast<std::size_t>(a)],
                              codes_[static_cast<std::size_t>(b)]) < 0;
    });
}

// --- Writing -------------------------------------------------------------------------------

std::string TCode::FileText() const {
  // Rebuilds the file from its parts: blank lines and blanks around the codes are gone, the form
  // with a structure line comes out in code order, and the texts are copied from text_.
  std::string text;
  if (!treeForm_ && hasStructureLine_) {
    for (int i = 0; i < levelCount_; ++i)
      text += (i ? "\t" : "") + std::to_string(segments_[i]);
    text += "\r\n";
  }
  for (std::size_t i = 0; i < codes_.size(); ++i) {
    if (treeForm_)
      text.append(static_cast<std::size_t>(depths_[i]), '\t');
    text += codes_[i];
    // A code read without a TAB gets none, while an empty text after a TAB gets its TAB back.
    if (columns_[i].Start != std::string::npos) {
      text += '\t';
      text.append(text_, columns_[i].Start, columns_[i].Length);
    }
    text += "\r\n";
  }
  return text;
}

void TCode::SaveToFile(const std::string &path) const {
  // Writes the codes alone; the fields filled by ReadOptions are not part of FileText.
  fs::ReplaceFile(path, FileText());
}

// --- Look-ups ------------------------------------------------------------------------------

int TCode::SegmentLength(int n) const {
  // n counts from 1. A tree can have more levels than kMaxCodeSegments, so the last test keeps the
  // index inside the array.
  return n >= 1 && n <= levelCount_ && n <= kMaxCodeSegments ? segments_[n - 1] : 0;
}

int TCode::IndexOfCode(std::string_view code) const {
  // The name order is blind to ASCII case, so codes such as "c" and "C"
  // stand side by side in it: the exact one is among the run of equals.
  const auto compare = [](std::string_view stored, std::string_view key) {
    return gbk::CompareText(stored, key);
  };
  if (treeForm_) {
    // The search runs over sorted_, but the result is a place in codes_, as in the other form.
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), code,
                               [&](std::int32_t index, std::string_view key) {
                                 return compare(codes_[static_cast<std::size_t>(index)], key) < 0;
                               });
    for (; it != sorted_.end() && compare(codes_[static_cast<std::size_t>(*it)], code) == 0; ++it)
      if (codes_[static_cast<std::size_t>(*it)] == code)
        return *it;
    return -1;
  }
  auto it = std::lower_bound(
      codes_.begin(), codes_.end(), code,
      [&](const std::string &stored, std::string_view key) { return compare(stored, key) < 0; });
  for (; it != codes_.end() && compare(*it, code) == 0; ++it)
    if (*it == code)
      return static_cast<int>(it - codes_.begin());
  return -1;
}

std::string TCode::CodeAt(int index) const {
  return ValidIndex(index) ? codes_[static_cast<std::size_t>(index)] : std::string();
}

bool TCode::ColumnAt(int index, int column, std::string_view &piece) const {
  // The piece is a view into text_ and is good until the next load. A code without texts lacks
  // even column 0.
  if (!ValidIndex(index) || column < 0)
    return false;
  const TColumnSpan &span = columns_[static_cast<std::size_t>(index)];
  return span.Start != std::string::npos &&
         CodeColumnPiece(std::string_view(text_).substr(span.Start, span.Length), column, piece);
}

std::string TCode::FieldAt(int index, int column) const {
  std::string_view piece;
  // A missing column and an empty one look the same here; ColumnAt tells them apart.
  return ColumnAt(index, column, piece) ? std::string(piece) : std::string();
}

std::string TCode::GetCodeField(std::string_view code, int column) const {
  return FieldAt(IndexOfCode(code), column);
}

const TCodeProperty *TCode::PropertyAt(int index) const {
  // The pointer goes stale with the next load.
  return ValidIndex(index) ? &props_[static_cast<std::size_t>(index)] : nullptr;
}

const TCodeProperty *TCode::PropertyOf(std::string_view code) const {
  return PropertyAt(IndexOfCode(code));
}

std::string TCode::CodeByField(std::string_view text, int column) const {
  // Goes through the codes in stored order and returns the first whose piece equals the text byte
  // for byte, so case matters here. An empty text matches a piece that is there but empty.
  std::string_view piece;
  for (int i = 0; i < CodeCount(); ++i)
    if (ColumnAt(i, column, piece) && piece == text)
      return codes_[static_cast<std::size_t>(i)];
  return std::string();
}

void TCode::ListCodes(rtl::TStringList &target, int column, bool withText) const {
  // Adds to target without clearing it; with withText, a code lacking that column still gets the
  // space.
  for (int i = 0; i < CodeCount(); ++i)
    target.Add(withText ? CodeAt(i) + " " + FieldAt(i, column) : CodeAt(i));
}

void TCode::SearchCodes(std::string_view pattern, TStringMap *result,
                        const TCodeSearchFilter &filter) const {
  // An empty pattern leaves an earlier result as it was.
  if (pattern.empty() || !result)
    return;
  result->Clear();
  const std::string upper = gbk::UpperCase(pattern);
  for (int i = 0; i < CodeCount(); ++i) {
    const std::string &code = codes_[static_cast<std::size_t>(i)];
    const std::string text = FieldAt(i, 0);
    if (gbk::Find(gbk::UpperCase(code), upper) == std::string::npos &&
        gbk::Find(gbk::UpperCase(text), upper) == std::string::npos)
      continue;
    // The filter is asked last, just for codes that hold the pattern in the code or in column 0.
    if (!filter || filter(*this, code))
      result->SetValue(code, text);
  }
}

std::string TCode::CodesOfFieldList(std::string_view text, int column) const {
  if (text.empty())
    return std::string();
  TStringArray items = SplitToArray(text, ",");
  bool matched = false;
  for (std::string &item : items) {
    // Items keep their places: when the second of three is unknown, the result is like "01,,03".
    // It becomes empty as a whole when none is found.
    item = CodeByField(item, column);
    matched = matched || !item.empty();
  }
  return matched ? JoinStringArray(items, ",") : std::string();
}

std::string TCode::InputToCode(std::string_view text, int column, int mode) const {
  // Text that already passes HasCodeText goes back uncut, so a code holding a space or a bracket
  // is not split below.
  if (text.empty() || HasCodeText(text) || mode <= 0)
    return std::string(text);
  std::string candidate;
  // The mode tells where the code stands in the input: 2 takes "01" from "01 Sales", 3 from "Sales
  // 01", 4 from "01(Sales)" and higher ones from "Sales(01)". Mode 1 takes the whole input as the
  // field.
  switch (mode) {
  case 1:
    candidate = CodeByField(text, column);
    break;
  case 2:
    candidate = TextBeforeFirst(text, " ");
    break;
  case 3:
    candidate = TextAfterFirst(text, " ");
    break;
  case 4:
    candidate = TextBeforeFirst(text, "(");
    break;
  default:
    candidate = TextBeforeFirst(TextAfterFirst(text, "("), ")");
    break;
  }
  if (candidate.empty())
    candidate = std::string(text);
  // The part cut out may be a field and not a code, so it is looked up once more. If that fails
  // the result is empty, and CodeOfInput then returns its input.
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
  // -1 stands both for a top code and for an index outside the list; IsTopCode tests the index
  // first to tell them apart.
  return ValidIndex(index) ? props_[static_cast<std::size_t>(index)].Parent : -1;
}

int TCode::NextSiblingIndex(int index) const {
  return ValidIndex(index) ? props_[static_cast<std::size_t>(index)].NextSibling : -1;
}

int TCode::PrevSiblingIndex(int index) const {
  return ValidIndex(index) ? props_[static_cast<std::size_t>(index)].PrevSibling : -1;
}

int TCode::FirstChildIndex(int index) const {
  // The range test is needed: for index -1 the parent of code 0 is also -1, and 0 would come back
  // as a child. For the last code, index + 1 lies outside the list and gives -1.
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
  // In a flat group even a code not in the list counts as a leaf; otherwise an unknown code does
  // not.
  if (IsFlat())
    return true;
  const int index = IndexOfCode(code);
  return index >= 0 && IsLeafIndex(index);
}

bool TCode::IsLeafIndex(int index) const {
  // An index outside the list counts as a leaf here.
  if (IsFlat() || !ValidIndex(index) || index == CodeCount() - 1)
    return true;
  return ParentIndex(index + 1) != index;
}

bool TCode::DescendsFrom(std::string_view ancestor, std::string_view code, bool anyLevel) const {
  // A code does not descend from itself. With "010101" under "0101" under "01", the ancestor "01"
  // is met on the second step, so only with anyLevel. Parents have lower indexes, so the walk
  // ends.
  int parent = ParentIndex(IndexOfCode(code));
  while (parent >= 0) {
    if (codes_[static_cast<std::size_t>(parent)] == ancestor)
      return true;
    if (!anyLevel)
      return false;
    parent = ParentIndex(parent);
  }
  return false;
}

int TCode::LevelOfCode(std::string_view code) const {
  // With fewer than two levels the answer is 0 without a search, even for an unknown code;
  // otherwise that gives -1 and a top code 0.
  return levelCount_ < 2 ? 0 : LevelOfIndex(IndexOfCode(code));
}

int TCode::LevelOfIndex(int index) const {
  if (levelCount_ < 2)
    return 0;
  if (!ValidIndex(index))
    return -1;
  int level = 0;
  // Counts parents, not TABs, so extra indentation adds no level here.
  for (int parent = ParentIndex(index); parent >= 0; parent = ParentIndex(parent))
    ++level;
  return level;
}

void TCode::SubCodes(std::string_view code, rtl::TStringList &target, bool includeSelf) const {
  // An empty code stands for the whole list, and includeSelf plays no part then. target is added
  // to, not cleared.
  if (code.empty()) {
    for (const std::string &each : codes_)
      target.Add(each);
    return;
  }
  const int index = IndexOfCode(code);
  if (index < 0)
    return;
  if (includeSelf)
    target.Add(codes_[static_cast<std::size_t>(index)]);
  // The next sibling bounds the subtree. A last sibling has none, so the parent walk finds the
  // end: for "0102" followed by "02", the parent of "02" is -1 and the loop stops.
  const int next = NextSiblingIndex(index);
  for (int i = index + 1; i < CodeCount() && (next < 0 || i < next); ++i) {
    // Parents come before their children, so the walk up ends below i.
    int parent = ParentIndex(i);
    while (parent > index)
      parent = ParentIndex(parent);
    if (parent != index)
      break;
    target.Add(codes_[static_cast<std::size_t>(i)]);
  }
}

// --- Conditions ----------------------------------------------------------------------------

bool FillCodeMarkers(std::string_view text, const std::vector<TCodeMarker> &markers,
                     bool ignoreCase, std::string &result) {
  // On failure result holds just the part done so far. Values put in are not searched for markers,
  // as i moves on in the source text alone.
  result.clear();
  bool inLiteral = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // Steps by whole characters: the second byte of a GBK character can be 0x40, the same as '@',
    // and must not start a marker.
    const std::size_t len = gbk::CharLen(text, i);
    if (len == 1 && text[i] == '"')
      inLiteral = !inLiteral;
    const TCodeMarker *found = nullptr;
    if (len == 1 && text[i] == '@')
      for (const TCodeMarker &m : markers)
        if (CodeMarkerAt(text, i, m.Marker, ignoreCase)) {
          // The first marker that fits wins, so one that is the beginning of another has to stand
          // after it.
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
      // A numeric value goes in without quotes and may hold digits only: "12" passes, while "",
      // "-1" and "1.5" make the filling fail.
      if (found->Value.empty() || !std::all_of(found->Value.begin(), found->Value.end(),
                                               [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      literal = found->Value;
    } else if (!MakeTextLiteral(found->Value, literal)) {
      return false;
    }
    // Inside a literal the quotes are already there, so the bare value goes in.
    result += inLiteral ? std::string(found->Value) : literal;
    i += found->Marker.size();
  }
  return true;
}

bool TCode::Holds(std::string_view expression, std::string_view code, std::string_view report,
                  std::string_view cell, std::string_view parent) const {
  // Without an evaluator nothing holds here, whereas EvalCodeExpression answers true in that case.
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
  // TopCodeExp is set but gave no code, be it for want of an evaluator, a failed filling or an
  // empty result; no code matches then.
  if (top.empty())
    return false;
  // The top code is compared apart because DescendsFrom leaves the code itself out.
  return code == top || DescendsFrom(top, code, true);
}

std::string TCode::TopCodeFor(std::string_view report, std::string_view cell) const {
  if (TopCodeExp.empty() || !evaluator_)
    return std::string();
  std::string text;
  // Markers fit in either case here, unlike in Holds, and @code is not among them: the top code
  // depends on report and cell alone.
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
  // Leaves are turned down before the evaluator is asked, so a flat group has no sum codes.
  // @parent is filled from an empty value.
  return !IsLeafCode(code) && EvalCodeExpression(CodeSumConditionExp, code, report, cell, {});
}

// --- Folder helpers ------------------------------------------------------------------------

std::vector<std::string> CodeFilesOfFolder(const std::string &folder, std::string_view ext) {
  std::vector<std::string> names;
  // When ListDir gives no result the list stays empty; folders are passed over even when their
  // names fit.
  if (const auto entries = fs::ListDir(folder, "*" + std::string(ext)))
    for (const fs::DirEntry &entry : *entries)
      if (!entry.isDirectory)
        names.push_back(entry.name);
  return names;
}

void CodeGroupFileNames(const std::string &folder, rtl::TStringList &target) {
  // The name ends at its first dot, as in LoadFromFile, so "A.B.COD" gives "A".
  for (const std::string &name : CodeFilesOfFolder(folder, ".COD"))
    target.Add(TextBeforeFirst(name + ".", "."));
}

bool IsSafeCodeGroupName(std::string_view name) {
  // "." and ".." name folders, so they are refused by themselves.
  if (!IsValidFileName(name) || name == "." || name == "..")
    return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

} // namespace shareapi
