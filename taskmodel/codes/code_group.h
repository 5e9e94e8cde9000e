// TCode: one code group of a task, a named list of classification codes
// (divisions, industries, tax kinds) with up to ten texts per code, flat or
// leveled, and its two code file forms in the task's _Resource folder.
//
// Segment form "<name>.COD" (GBK text, CR LF after every line):
//   line 1       the segment lengths joined by TAB, at most ten, each
//                1..kMaxCodeSegmentLength; reading stops at the first
//                piece that is blank after trimming
//   line 2 ...   one code each: code, TAB, main text, then TAB-separated
//                auxiliary texts; trailing empty texts are left out, blank
//                lines are ignored; lines are sorted by the name order
// Tree form "<name>.NCD": no structure line; one code per line preceded by
// as many TABs as its depth; children follow their parent; file order kept.
// Options "<name>.CO$": name=value lines read as a TStringMap; only the
// code.* keys below are taken (the caption layout is code_group_options.h).
//
// Invariants after a load: Codes(), the properties and the texts' places
// run parallel; a
// code's descendants follow it directly (pre-order), parents have smaller
// indexes than their children (so parent walks end); a segment-form group
// is sorted by gbk::CompareText of the codes, a tree-form group keeps the
// file order and has a sorted index copy for look-ups. Look-ups are exact
// byte matches found by binary search in the name order; they never raise.
//
// Life cycle: created empty, filled by one load (which clears it first),
// cleared by the next load or destruction. The dictionary installs the
// evaluator before loading. Markers in condition texts ("@code", "@rpt",
// "@parent", "@cell") are replaced by quoted literals of the formula
// language in one pass, so a code never adds formula text of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/object.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/cells/data_cell.h"

namespace common {
class TStringMap;
}

namespace taskmodel {

inline constexpr int kMaxCodeSegments = 10;
// Codes are character fields; anything longer is a damaged structure line.
inline constexpr int kMaxCodeSegmentLength = 10000;
inline constexpr const char *CodeStructureErrorText =
    "第一行的代码结构应为：中间用TAB键隔开，由大于0的数字组成的字符串！";

// Where a code stands in its group's hierarchy. Its texts (column 0 the
// main text, 1 to 9 the auxiliary ones) are TCode::FieldAt's.
struct TCodeProperty {
  std::int32_t Parent = -1;
  std::int32_t NextSibling = -1;
  std::int32_t PrevSibling = -1;
};

class TCode;

// (report name, expression text) -> result text; "T" or "TRUE" holds.
using TCodeEvaluator =
    std::function<std::string(const std::string &report, const std::string &expression)>;
// Decides whether a code found by SearchCodes is kept.
using TCodeSearchFilter = std::function<bool(const TCode &group, const std::string &code)>;

class TCode : public rtl::TObject, public ICellCodeGroup {
public:
  TCode() = default;
  ~TCode() override;
  TCode(const TCode &) = delete;
  TCode &operator=(const TCode &) = delete;

  // --- Options (".CO$") ------------------------------------------------------
  std::string GroupCondition;          // code.conditionhzexp
  std::string Condition;               // code.condition
  std::string TopCodeExp;              // code.topcodehzexp
  std::string TopCodeText;             // code.topcode
  std::string SumCondition;            // code.sumcondition
  std::string SumConditionExp;         // code.sumconditionhzexp (unescaped)
  std::string CodeSumCondition;        // code.codesumcondition
  std::string CodeSumConditionExp;     // code.codesumconditionhzexp (unescaped)
  std::string SumToParentCondition;    // code.codesumtoparentcondition
  std::string SumToParentConditionExp; // code.codesumtoparentconditionhzexp (unescaped)
  bool HideTopCode = false;            // code.notshowtopcode
  bool AllowServerCache = true;        // code.allowServerCodeCache

  // --- Loading and writing ---------------------------------------------------
  // Clears the group, reads the file and its options file (the path with
  // ".CO$", or optionsPath when given) when it exists; the name is the file
  // name up to its first point. A file that cannot be read raises.
  void LoadFromFile(const std::string &path, bool treeForm, const std::string &optionsPath = {});
  // The same from lines, without options; the name is given.
  void LoadFromLines(const rtl::TStringList &lines, const std::string &name, bool treeForm);
  // Takes the code.* keys of an options map (missing keys: defaults).
  void ReadOptions(const common::TStringMap &options);
  void Clear();

  // The group in its file form (segment or tree, as loaded), CR LF after
  // every line; SaveToFile replaces the file atomically.
  std::string FileText() const;
  void SaveToFile(const std::string &path) const;

  // --- Identity and structure --------------------------------------------------
  const std::string &Name() const { return name_; }
  bool IsTreeForm() const { return treeForm_; }
  int CodeCount() const { return static_cast<int>(entries_.size()); }
  int LevelCount() const { return levelCount_; }
  // 1-based segment number; 0 outside 1..LevelCount (segment form).
  int SegmentLength(int n) const;
  int TotalLength() const { return totalLength_; }
  bool IsLeveled() const { return levelCount_ > 1; }
  bool IsFlat() const { return !IsLeveled(); }

  // --- Look-ups (0-based; -1 = not found; never raise) -------------------------
  int IndexOfCode(std::string_view code) const;
  int FindCode(std::string_view code) const { return IndexOfCode(code); }
  bool HasCodeText(std::string_view code) const { return IndexOfCode(code) >= 0; }
  std::string CodeAt(int index) const;
  std::string FieldAt(int index, int column) const;
  std::string GetCodeField(std::string_view code, int column) const;
  // nullptr out of range / for an unknown code.
  const TCodeProperty *PropertyAt(int index) const;
  const TCodeProperty *PropertyOf(std::string_view code) const;
  // The first code (list order) whose column equals the text exactly.
  std::string CodeByField(std::string_view text, int column) const;
  // Appends every code; withText: "code" + " " + column text.
  void ListCodes(rtl::TStringList &target, int column, bool withText) const;
  // Codes whose upper-cased code or main text holds the upper-cased
  // pattern (and that the filter keeps) set in the map as code = main text.
  void SearchCodes(std::string_view pattern, common::TStringMap *result,
                   const TCodeSearchFilter &filter = {}) const;
  // Items of a comma list replaced by CodeByField; empty when none matched.
  std::string CodesOfFieldList(std::string_view text, int column) const;
  // The code that a text shown in display format `mode` stands for.
  std::string InputToCode(std::string_view text, int column, int mode) const;

  // --- Hierarchy ---------------------------------------------------------------
  int ParentIndex(int index) const;
  int NextSiblingIndex(int index) const;
  int PrevSiblingIndex(int index) const;
  int FirstChildIndex(int index) const;
  std::string ParentCode(std::string_view code) const;
  bool IsTopCode(std::string_view code) const;
  bool IsLeafCode(std::string_view code) const override;
  bool IsLeafIndex(int index) const;
  bool DescendsFrom(std::string_view ancestor, std::string_view code, bool anyLevel) const;
  int LevelOfCode(std::string_view code) const;
  int LevelOfIndex(int index) const;
  // Without a code all codes; else the code (includeSelf) and its
  // descendants in list order; nothing for an unknown code.
  void SubCodes(std::string_view code, rtl::TStringList &target, bool includeSelf) const;

  // --- Conditions --------------------------------------------------------------
  void SetEvaluator(TCodeEvaluator evaluator) { evaluator_ = std::move(evaluator); }
  bool HasEvaluator() const { return static_cast<bool>(evaluator_); }
  bool MatchesCondition(std::string_view code, std::string_view report, bool skipCondition,
                        std::string_view cell, std::string_view condition) const;
  bool MatchesGroupCondition(std::string_view code, std::string_view report, bool skipCondition,
                             std::string_view cell) const {
    return MatchesCondition(code, report, skipCondition, cell, GroupCondition);
  }
  std::string TopCodeFor(std::string_view report, std::string_view cell) const;
  bool ShowTopCode() const { return !HideTopCode; }
  bool IsSumCode(std::string_view code, std::string_view report, std::string_view cell) const;
  bool EvalCodeExpression(std::string_view expression, std::string_view code,
                          std::string_view report, std::string_view cell,
                          std::string_view parent) const;

  // A tree-form line that holds a code, as a load reads it: where its code
  // (trimmed) lies and where its line ends, as offsets into the text, and
  // how many TABs it is indented by.
  struct TTreeLine {
    std::uint32_t CodeStart = 0;
    std::uint32_t CodeEnd = 0;
    std::uint32_t End = 0;
    std::uint32_t Depth = 0; // below 2^31
    // A code of one to eight digits as a big-endian number of its bytes,
    // zero-filled: such codes are in the name order exactly when their
    // keys are. 0 for other codes.
    std::uint64_t Key = 0;
  };

  // --- What a data cell asks (ICellCodeGroup) ------------------------------------
  std::string CodeOfInput(std::string_view input, int column, int displayFormat) const override;
  bool HasCode(std::string_view code) const override { return HasCodeText(code); }
  // Sum codes judged without a report or cell.
  bool IsTotalCode(std::string_view code) const override { return IsSumCode(code, {}, {}); }
  bool AcceptsAnyCode() const override { return false; }
  std::string Caption(std::string_view code, int column) const override {
    return GetCodeField(code, column);
  }

private:
  // One code: its bytes in text_ and the end of its line. Its texts are
  // the rest of the line after the TAB that follows the code (only blanks
  // lie between them), when there is one. Offsets are 32-bit: a loaded
  // text stays below 4 GiB. Tree form: Depth is the indentation the code
  // was read with. Prop is the code's place in the hierarchy.
  struct TCodeEntry {
    std::uint32_t CodeStart = 0;
    std::uint32_t CodeEnd = 0;
    std::uint32_t LineEnd = 0;
    std::int32_t Depth = 0;
    TCodeProperty Prop;
  };
  // Leaves the elements that resize() adds unwritten: a load writes each
  // one itself, and filling them first would write them twice.
  template <class T> struct TUnfilledAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = TUnfilledAllocator<U>; };
    TUnfilledAllocator() = default;
    template <class U> TUnfilledAllocator(const TUnfilledAllocator<U> &) noexcept {}
    template <class U> void construct(U *) noexcept {}
    template <class U, class... Args> void construct(U *at, Args &&...args) {
      ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
  };
  using TCodeEntries = std::vector<TCodeEntry, TUnfilledAllocator<TCodeEntry>>;
  static constexpr std::uint32_t kNoTexts = 0xFFFFFFFF;
  // Where the code's texts start; kNoTexts for a line without the TAB.
  std::uint32_t TextStart(const TCodeEntry &e) const {
    for (std::uint32_t i = e.CodeEnd; i < e.LineEnd; ++i)
      if (text_[i] == '\t')
        return i + 1;
    return kNoTexts;
  }

  // The arrays and text of a freed group are kept for the thread's next
  // load, so that loading reuses memory already mapped.
  struct TSpareMemory;
  static TSpareMemory &Spare();
  void GiveBackMemory();
  void TakeSpareMemory();
  // Both read every line from the reader; the lines lie in text_.
  template <class Lines> void ParseLines(Lines &lines);
  template <class Lines> void BuildTree(Lines &lines);
  // One indentation step of the tree form.
  struct TTreeStep {
    int depth;
    int parent;
    int last; // the last code of the step, -1 before the first
  };
  // Where reading a tree-form group stands: the step of the code before
  // (whose last code that is), the steps around it, and what is learnt.
  struct TTreeReading {
    TCodeEntry *Entry = nullptr; // where the next code goes
    int Count = 0;
    TTreeStep Step{0, -1, -1};
    std::vector<TTreeStep> Outer;
    int Deepest = 0;
    std::uint32_t Longest = 0;
    std::uint64_t PreviousKey = 0;
    bool OutOfOrder = false;
  };
  void AddTreeCode(TTreeReading &reading, const TTreeLine &line);
  // Kept out of its caller, whose rare paths would crowd its registers.
  [[gnu::noinline]] const std::uint32_t *
  AddUsualTreeCodes(TTreeReading &reading, const std::uint32_t *run, const std::uint32_t *end,
                    const char *text, std::size_t lastWindow);
  static void PutTreeEntry(TCodeEntry &entry, const TTreeLine &line, const TCodeProperty &prop) {
    entry.CodeStart = line.CodeStart;
    entry.CodeEnd = line.CodeEnd;
    entry.LineEnd = line.End;
    entry.Depth = static_cast<std::int32_t>(line.Depth);
    entry.Prop = prop;
  }
  [[gnu::noinline]] bool CodeBeforePrevious(int index) const;
  void AddCode(std::string_view line, const TCodeProperty &prop);
  std::string_view Code(std::size_t index) const {
    const TCodeEntry &e = entries_[index];
    return std::string_view(text_.data() + e.CodeStart, e.CodeEnd - e.CodeStart);
  }
  // The column'th text of a code; false when the code has no such column.
  bool ColumnAt(int index, int column, std::string_view &piece) const;
  void LinkLevels();
  void LinkLevelStep(int level, std::string_view prefix, int parent, int &pos);
  bool ValidIndex(int index) const { return index >= 0 && index < CodeCount(); }
  // Evaluates a condition with its markers filled in; false when a value
  // cannot be a literal or there is no evaluator.
  bool Holds(std::string_view expression, std::string_view code, std::string_view report,
             std::string_view cell, std::string_view parent) const;

  TCodeEntries entries_;
  // The bytes the codes and their texts are cut from: the file read, or
  // the lines given, whole.
  std::string text_;
  // Tree form out of the name order: code indexes in the name order of
  // their codes (empty when the codes are in it already).
  std::vector<std::int32_t> sorted_;
  std::string name_;
  std::int32_t segments_[kMaxCodeSegments] = {};
  int levelCount_ = 0;
  int totalLength_ = 0;
  bool treeForm_ = false;
  bool hasStructureLine_ = false;
  TCodeEvaluator evaluator_;
};

// Replaces the markers of a condition text in one pass (inserted values are
// never scanned again). Each value goes in as a formula text literal: bare
// where the marker stands inside a literal, in double quotes elsewhere.
// False when a value holds a double quote or a control byte (the language
// has no literal for it). A numeric marker's value (digits only, else
// false) goes in bare everywhere, as the number it is.
struct TCodeMarker {
  std::string_view Marker;
  std::string_view Value;
  bool Numeric = false;
};
bool FillCodeMarkers(std::string_view text, const std::vector<TCodeMarker> &markers,
                     bool ignoreCase, std::string &result);

// The names of the folder's files with the extension (".COD", ".NCD",
// ".DCD", letter case ignored), in listing order; none when the folder
// cannot be listed.
std::vector<std::string> CodeFilesOfFolder(const std::string &folder, std::string_view ext);

// The group names of the folder's ".COD" files: file names cut at their
// first point, in listing order.
void CodeGroupFileNames(const std::string &folder, rtl::TStringList &target);

// A group name that may become part of a file name of its folder: not
// empty, no separators, drive colons, wildcards or control bytes, not "."
// or "..".
bool IsSafeCodeGroupName(std::string_view name);

// The audit-level group (its name is AuditLevelCodeGroupName) as the design
// program writes it for a task that lacks one: the segment line "2", then
// the levels SH, ZJ, SJ, DS and XQ, each with its caption, its condition on
// the unit code (column 1) and its level number (column 2), in that order,
// every line ended by CR LF.
std::string AuditLevelGroupFileText();

} // namespace taskmodel
