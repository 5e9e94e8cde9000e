/*
 * Produces series values by kind and index, stores custom series as text files, and writes series
 * into sheet cells or formula texts. SeriesValue is the common source: FillSequence uses it,
 * through AppendSeriesValue, for a selected row or column, and the formula fill uses it to
 * recognise a start value and to build each row's text. For a formula fill, FormulaFillStart must
 * succeed first, since FormulaFillTexts takes its start index and digit count. Custom series are
 * passed along as plain lines, so filling never reads the files itself.
 */
#include "designer/surface/series_fill.h"

#include <algorithm>

#include "common/system/user_folders.h"
#include "designer/common/design_folders.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_append.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {

namespace {

// A two-byte GBK character whose second byte is raised by n.
std::string RaisedChar(unsigned char lead, unsigned char first, std::int64_t n) {
  std::string text(2, '\0');
  text[0] = static_cast<char>(lead);
  text[1] = static_cast<char>(first + n);
  return text;
}

// The digits kind 0 writes at least: one ("%.0d" would print nothing for
// 0), up to five.
int NumberWidth(int digits) {
  return std::clamp(digits, 1, 5);
}

std::string ChineseNumeral(std::int64_t n) {
  std::string text = model::MoneyToChinese(false, static_cast<double>(n));
  // Less the unit character "元" (two bytes).
  if (text.size() >= 2)
    text.erase(text.size() - 2);
  return text;
}

// Line ends go between lines only, so the last line has none and an empty list gives an empty
// file.
std::string JoinLines(const std::vector<std::string> &lines) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i)
      bytes += "\r\n";
    bytes += lines[i];
  }
  return bytes;
}

// Lines split at CR LF, LF or CR.
std::vector<std::string> LinesOf(std::string_view text) {
  rtl::TStringList list;
  list.SetText(text);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list[i]);
  return lines;
}

bool IsTxt(const std::string &name) {
  // The length test refuses a file named just ".txt" and keeps the substr start from underflowing
  // on short names.
  return name.size() > 4 && gbk::SameText(std::string_view(name).substr(name.size() - 4), ".txt");
}

// Nothing is created here, so the same path is returned again until a file has been written to it.
std::string NewSeriesPath() {
  const std::string folder = CustomSeriesFolder();
  for (int i = 0;; ++i) {
    const std::string path = folder + "txt" + (i ? std::to_string(i) : std::string()) + ".TXT";
    if (!fs::FileExists(path))
      return path;
  }
}

} // namespace

// The position in the array is the kind number that SeriesValue switches on, so the two must keep
// the same order.
const std::array<const char *, BuiltInSeriesCount> &BuiltInSeriesTexts() {
  static const std::array<const char *, BuiltInSeriesCount> texts = {
      "1,2,3...   ", "A,B,C...",    "a,b,c...", "Ⅰ,Ⅱ,Ⅲ...",
      "①,②,③...",    "一,二,三...", "⒈,⒉,⒊...", "甲，乙，丙..."};
  return texts;
}

int SeriesLastIndex(int kind, const std::vector<std::string> &customLines) {
  switch (kind) {
  case 0:
  case 5:
    // For these two kinds the limit only bounds the start index in FormulaFillStart; SeriesValue
    // lets them run past it.
    return 32767;
  case 1:
  case 2:
    return 25;
  case 3:
  case 4:
  case 6:
  case 7:
    return 9;
  default:
    // An empty custom series gives -1, so SeriesValue finds every index past the end and returns
    // an empty text.
    return static_cast<int>(customLines.size()) - 1;
  }
}

std::string SeriesValue(int kind, std::int64_t n, int digits, bool sequence,
                        const std::vector<std::string> &customLines) {
  if (n < 0)
    return {};
  // This test guards the array and byte arithmetic below: without it, index 10 of kind 7 would
  // read past the ten stems.
  if (kind != 0 && kind != 5 && n > SeriesLastIndex(kind, customLines))
    return {};
  switch (kind) {
  case 0: {
    std::string digitsText;
    // Index 7 with 3 digits is written as "007".
    rtl::AppendInt(digitsText, n, NumberWidth(digits));
    return digitsText;
  }
  case 1:
    return std::string(1, static_cast<char>('A' + n));
  case 2:
    return std::string(1, static_cast<char>('a' + n));
  case 3:
    return RaisedChar(0xA2, 0xF1, n);
  case 4:
    return RaisedChar(0xA2, 0xD9, n);
  case 5:
    return ChineseNumeral(sequence ? n + 1 : n);
  case 6:
    return RaisedChar(0xA2, 0xB1, n);
  case 7: {
    static const char *stems[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    return stems[n];
  }
  default:
    return customLines[static_cast<std::size_t>(n)];
  }
}

namespace {

// Appends the value of a sequence fill's index to `out`: numbers are
// written in place, without a text of their own per cell.
void AppendSeriesValue(std::string &out, int kind, std::int64_t n, int digits,
                       const std::vector<std::string> &customLines) {
  // A negative index goes through SeriesValue and adds nothing, so a decreasing fill from 2 writes
  // 2, 1, 0 and then only the prefix and suffix.
  if (kind != 0 || n < 0) {
    out += SeriesValue(kind, n, digits, true, customLines);
    return;
  }
  rtl::AppendInt(out, n, NumberWidth(digits));
}

} // namespace

// The result ends in a backslash, and callers append file names to it directly.
std::string CustomSeriesFolder() {
  const std::string folder = ::common::system::UserDataDir() + "txttemplate\\";
  fs::ForceDirectories(folder);
  return folder;
}

std::vector<TCustomSeries> ListCustomSeries() {
  std::vector<TCustomSeries> series;
  std::vector<std::string> names;
  // The user's folder has to come first: a name already seen hides a later one, so a user's file
  // replaces the installed file of the same name in the list.
  for (const std::string &folder : {CustomSeriesFolder(), common::TxtTemplateDir()}) {
    const auto entries = fs::ListDir(folder);
    if (!entries)
      continue;
    for (const fs::DirEntry &entry : *entries) {
      if (entry.isDirectory || !IsTxt(entry.name))
        continue;
      const bool shadowed = std::any_of(names.begin(), names.end(), [&](const std::string &n) {
        return gbk::SameText(n, entry.name);
      });
      if (shadowed)
        continue;
      names.push_back(entry.name);
      TCustomSeries one;
      one.Path = folder + entry.name;
      try {
        one.Lines = ReadSeriesLines(one.Path);
      } catch (const rtl::Exception &) {
        // An unreadable file is listed; choosing it reports the error.
      }
      series.push_back(std::move(one));
    }
  }
  return series;
}

std::vector<std::string> ReadSeriesLines(const std::string &path) {
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    throw rtl::Exception("无法读取文件:" + path);
  return LinesOf(*bytes);
}

std::string SeriesCaption(const std::vector<std::string> &lines) {
  std::string caption;
  for (std::size_t i = 0; i < lines.size() && i < 3; ++i)
    caption += (i ? "," : "") + lines[i];
  return caption;
}

std::vector<std::string> SeriesLinesOfText(std::string_view text) {
  std::vector<std::string> lines = LinesOf(text);
  // Only one blank line is dropped, and a single blank line is kept, so the result does not become
  // empty through this step.
  if (lines.size() > 1 && rtl::Trim(lines.back()).empty())
    lines.pop_back();
  return lines;
}

std::string AddCustomSeries(const std::vector<std::string> &lines) {
  const std::string path = NewSeriesPath();
  fs::ReplaceFile(path, JoinLines(lines));
  return path;
}

std::string ImportCustomSeries(const std::string &source) {
  const std::int64_t size = fs::FileSize(source);
  if (size < 0)
    throw rtl::Exception("无法读取文件:" + source);
  if (size > SeriesImportLimit)
    throw rtl::Exception(SeriesTooLargeText);
  const std::string path = NewSeriesPath();
  // The bytes are copied unchanged, unlike AddCustomSeries, which joins the lines anew with CR LF.
  if (!fs::CopyFile(source, path, true))
    throw rtl::Exception("无法写入文件:" + path);
  return path;
}

void SaveCustomSeries(const std::string &path, const std::vector<std::string> &lines) {
  fs::ReplaceFile(path, JoinLines(lines));
}

// --- Sequence fill ---

int SequenceBlockKind(const model::TRPForm &sheet) {
  const int kind = sheet.Grid().SelectionLineKind();
  return kind == 1 || kind == 2 ? kind : 0;
}

// Walks the block once, converting non-fixed cells on the spot and only collecting fixed ones,
// then writes the collected texts in a second pass. The block check comes before the undo
// operation is opened, so returning there leaves nothing to close.
TFillOutcome FillSequence(model::TRPForm &sheet, const TSequenceFill &fill) {
  TFillOutcome outcome;
  model::TRPdatagrid &grid = sheet.Grid();
  const int blockKind = SequenceBlockKind(sheet);
  if (!blockKind)
    return outcome;
  const model::TSel sel = grid.Sel();
  const bool column = blockKind == 1;
  const int first = column ? sel.Top : sel.Left;
  const int last = column ? sel.Bottom : sel.Right;
  // Read once for the whole block, so when it is false every non-fixed main cell is refused for
  // the database reason and the other two reasons cannot arise.
  const bool mayChange = grid.MayChangeStructure();
  const bool floatSheet = sheet.SheetKind() == model::skFloatStat;
  enum { rDatabase = 1, rParent = 2, rFloating = 4 };
  int refused = 0;
  bool kindChanged = false;
  std::int64_t index = fill.Start;
  // Equal filling has step 0 and writes EqualText, so the index plays no part in it.
  const int step = fill.Option == foIncrease ? 1 : fill.Option == foDecrease ? -1 : 0;
  model::AttachSheetUndo(sheet);
  taskmodel::BeginUndoOperation(SequenceFillUndoText);
  // The cell's text: the prefix, the value of its index, the suffix.
  const auto writeText = [&fill](std::string &out, std::int64_t n) {
    out.append(fill.Prefix);
    if (fill.Option == foEqual)
      out.append(fill.EqualText);
    else
      AppendSeriesValue(out, fill.Kind, n, fill.Digits, fill.CustomLines);
    out.append(fill.Suffix);
  };
  // Fixed cells change their text alone: their texts are recorded together
  // after the walk, then written in place.
  std::vector<taskmodel::TMainCell *> textCells;
  // Runs parallel to textCells: entry i is the index whose value goes into cell i.
  std::vector<std::int64_t> textIndexes;
  textCells.reserve(static_cast<std::size_t>(last - first + 1));
  textIndexes.reserve(textCells.capacity());
  std::string text;
  for (int i = 0; i <= last - first; ++i) {
    // With rows 3 to 5, a start of 1 and Reverse set, row 5 gets 1 and row 3 gets 3.
    const int at = fill.Reverse ? last - i : first + i;
    const int row = column ? at : sel.Top;
    const int col = column ? sel.Left : at;
    model::TRPCell *place = grid.Cell(row, col);
    // Places without a main cell are passed over before the index advances, so a merged area uses
    // up one value, not one per place.
    if (!place || !place->IsMainCell())
      continue;
    model::TRPCell &cell = *place;
    // A refused cell takes its index all the same.
    const std::int64_t n = index;
    // Starting from 1, if the second of three cells is refused, the others get 1 and 3.
    index += step;
    const bool fixed = cell.IsFixed();
    if (!fixed) {
      if (!mayChange) {
        refused |= rDatabase;
        continue;
      }
      if (cell.IsParentTaskCell()) {
        refused |= rParent;
        continue;
      }
      const taskmodel::TDataCell *def = cell.Data().Def();
      if (floatSheet && def && def->LinkedObject) {
        refused |= rFloating;
        continue;
      }
      kindChanged = true;
    }
    // A fixed cell without a main cell object falls to the other branch and is recorded and
    // rebuilt singly.
    if (taskmodel::TMainCell *main = fixed ? cell.Main() : nullptr) {
      textCells.push_back(main);
      textIndexes.push_back(n);
    } else {
      text.clear();
      writeText(text, n);
      // The undo record has to be taken before MakeFixed replaces the cell's content.
      cell.RecordUndo();
      cell.MakeFixed(text, false);
    }
    ++outcome.Filled;
  }
  // The old texts must be recorded before the loop below clears them. The collected pointers have
  // to stay valid from the walk until here.
  taskmodel::RecordUndoTexts(textCells);
  for (std::size_t i = 0; i < textCells.size(); ++i) {
    std::string &cellText = textCells[i]->Text;
    cellText.clear();
    writeText(cellText, textIndexes[i]);
  }
  // What was filled stays one step even when cells were refused.
  taskmodel::EndUndoOperation(outcome.Filled > 0);
  // Done once after the walk, and only when a non-fixed cell was turned into a fixed one; changed
  // texts alone do not need it.
  if (kindChanged)
    grid.FinishStructureEdit();
  if (outcome.Filled)
    sheet.SetModified(true);
  // One message is reported even if parent and floating cells were both refused; the parent one
  // wins, whichever cell came first.
  if (refused & rDatabase)
    outcome.Refusal = FillDatabaseRefusedText;
  else if (refused & rParent)
    outcome.Refusal = FillParentRefusedText;
  else if (refused & rFloating)
    outcome.Refusal = FillFloatingRefusedText;
  return outcome;
}

// --- Marked text ---

bool FindMarkedSegment(std::string_view text, std::size_t &first, std::size_t &second,
                       std::size_t from) {
  first = text.find(TextMarker, from);
  if (first == std::string_view::npos)
    return false;
  second = text.find(TextMarker, first + 1);
  return second != std::string_view::npos;
}

std::vector<std::string> ListMarkedSegments(std::string_view text) {
  std::vector<std::string> segments;
  std::size_t first = 0, second = 0, from = 0;
  while (FindMarkedSegment(text, first, second, from)) {
    segments.emplace_back(text.substr(first + 1, second - first - 1));
    // Going on after the second marker pairs the markers off, so text between two segments is not
    // taken for a segment. A last marker without a partner ends the walk.
    from = second + 1;
  }
  return segments;
}

std::string ReplaceMarkedSegments(std::string_view text, std::string_view value) {
  std::string out;
  std::size_t first = 0, second = 0, from = 0;
  while (FindMarkedSegment(text, first, second, from)) {
    out.append(text.substr(from, first - from));
    out.append(value);
    from = second + 1;
  }
  // Adds what follows the last complete segment, including an unpaired marker. `from` is at most
  // the text's length, so substr does not throw.
  out.append(text.substr(from));
  return out;
}

std::string PlainOfMarked(std::string_view text) {
  std::string plain;
  for (char c : text)
    if (c != TextMarker)
      plain += c;
  return plain;
}

bool FormulaFillStart(const TFormulaFill &fill, std::string_view marked, int rows,
                      std::int64_t &start, int &digits, std::string &error) {
  start = 0;
  digits = 0;
  // Equal filling repeats the text as it is, so it needs no segment, start or digit count.
  if (fill.Option == foEqual)
    return true;
  const std::vector<std::string> segments = ListMarkedSegments(marked);
  for (const std::string &segment : segments)
    if (segment != segments.front()) {
      error = SegmentsDifferText;
      return false;
    }
  if (segments.empty()) {
    error = NoSegmentText;
    return false;
  }
  const std::string &s = segments.front();
  // The segment's length becomes the digit count, so "007" starts at 7 and goes on with "008". A
  // segment longer than five bytes leaves 0, which writes numbers without padding.
  if (s.size() >= 1 && s.size() <= 5)
    digits = static_cast<int>(s.size());
  bool found = false;
  if (fill.Kind == 0) {
    // Only a minus sign and digits: no blanks, no plus sign.
    const bool digitsOnly =
        !s.empty() && s.find_first_not_of("0123456789", s[0] == '-' ? 1 : 0) == std::string::npos;
    found = digitsOnly && rtl::TryWholeInt64(s, start);
  } else if (fill.Kind >= BuiltInSeriesCount) {
    for (std::size_t i = 0; i < fill.CustomLines.size() && !found; ++i)
      if (gbk::SameText(fill.CustomLines[i], s)) {
        start = static_cast<std::int64_t>(i);
        found = true;
      }
  } else {
    for (int i = 0; i <= rows && !found; ++i)
      if (SeriesValue(fill.Kind, i, digits, false, fill.CustomLines) == s) {
        start = i;
        found = true;
      }
  }
  if (!found) {
    // The message ends with the value of index 0 as an example of a valid start, such as "A" for
    // kind 1.
    error = BadSeriesStartText + SeriesValue(fill.Kind, 0, digits, false, fill.CustomLines);
    return false;
  }
  // A number may lie outside the range: "-5" starts at 0 and "40000" at 32767. An empty custom
  // series has already returned above, so the upper bound is not below the lower one.
  start = std::clamp<std::int64_t>(start, 0, SeriesLastIndex(fill.Kind, fill.CustomLines));
  return true;
}

std::vector<std::string> FormulaFillTexts(const TFormulaFill &fill, std::string_view marked,
                                          int rows, std::int64_t start, int digits) {
  std::vector<std::string> texts;
  const int step = fill.Option == foDecrease ? -1 : 1;
  std::int64_t index = start;
  for (int i = 0; i < rows; ++i) {
    if (fill.Option == foEqual) {
      texts.push_back(PlainOfMarked(marked));
      continue;
    }
    // Past the end of a series the value is empty and the segments vanish from the text: kind 1
    // from index 24 gives Y, Z and then nothing in their place.
    texts.push_back(ReplaceMarkedSegments(
        marked, SeriesValue(fill.Kind, index, digits, false, fill.CustomLines)));
    index += step;
  }
  return texts;
}

} // namespace designer::surface
