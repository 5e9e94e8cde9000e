/*
 * Turns audit failures into the list lines, detail texts, notes and cell marks of an audit pane.
 * AddReportResults builds an item for each failure and looks up its stored note; later calls
 * address the items by index, and an index out of range does no harm. A bound grid row is state
 * shared by MarkCells and the binding methods, so that a formula is evaluated on the record it was
 * checked on. The free functions write the values of both sides of a formula and their difference,
 * with an integer path for whole numbers and a float path for the rest.
 */
#include "sheet/model/audits/audit_pane_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/crypto/md5.h"
#include "common/text/numeral_text.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/audits/audit_batch.h"
#include "sheet/model/book/book_seams.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/number_text.h"

namespace sheet::model {

using namespace taskmodel;

namespace {

int DecimalsOf(const std::string &text) {
  // Counts the characters after the first point, trailing zeros included: "1.250" gives 3 and "7"
  // gives 0.
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

constexpr const char *SideDifferenceHead = "左右差额：";

// Whole numbers below this have a double of their own, and so does their
// difference, which the float path writes with all its digits.
constexpr std::int64_t kWholeNumberLimit = 1'000'000'000'000'000;

// An empty text (0, as any text that is no number) or "-ddd" with at most
// 15 digits and only zeros after a point, as evaluated sides mostly are.
bool ReadWholeNumber(std::string_view text, std::int64_t &value) {
  // Set first, so an empty text succeeds with 0. "-120.00" gives -120, while "12.5", "-" and ".0"
  // are refused. After a refusal the value may hold some of the digits and must not be used.
  value = 0;
  if (text.empty())
    return true;
  const bool negative = text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // A 16th digit, leading zeros included, ends the fast path. This also keeps the multiplication
    // below far from overflow.
    if (i - start == 15)
      return false;
    value = value * 10 + (text[i] - '0');
  }
  if (i == start)
    return false;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && text[i] == '0';)
      ++i;
  if (i != text.size())
    return false;
  if (negative)
    value = -value;
  return true;
}

bool StartsWith(std::string_view text, std::string_view head) {
  // substr stops at the end of the text, so a text shorter than the head compares unequal and does
  // not throw.
  return text.substr(0, head.size()) == head;
}

} // namespace

// --- Notes in the audit detail table -------------------------------------------

std::optional<std::pair<std::string, long>>
TAuditDetailNoteStore::Find(const TCheckResultItem &item) {
  // An item without a tag has nothing to key a note on, so the table is not searched.
  if (item.NoteTag.empty())
    return std::nullopt;
  const TUnitKey key = unit_();
  if (!detail_.Find(key.Period, key.Unit, key.UnitType, item.ReportName, item.NoteTag, item.RowKey))
    return std::nullopt;
  // The note and the record number are read from the row on which Find has just placed the table.
  return std::make_pair(detail_.GetNote(), detail_.Table().RecordNumber());
}

long TAuditDetailNoteStore::Save(const TCheckResultItem &item, const std::string &note) {
  const TUnitKey key = unit_();
  // Saving an empty note deletes the stored one if there is one. The result is -1 in both cases,
  // meaning no record.
  if (note.empty()) {
    if (detail_.Find(key.Period, key.Unit, key.UnitType, item.ReportName, item.NoteTag,
                     item.RowKey))
      detail_.DeleteCurrent();
    return -1;
  }
  detail_.Write(key.Period, key.Unit, key.UnitType, item.ReportName, item.NoteTag, item.Formula,
                item.RowKey, note);
  // SetInfo takes no key, so it has to follow Write while the table stands on the row just
  // written. The same holds for the record number returned.
  detail_.SetInfo(item.PromptLine);
  return detail_.Table().RecordNumber();
}

// --- Texts ------------------------------------------------------------------------

std::string JoinCellNames(const std::vector<std::string> &names) {
  // Names are trimmed and put in upper case: " a1" and "b2" give "A1;B2".
  std::string out;
  for (const std::string &name : names)
    out += (out.empty() ? "" : ";") + gbk::UpperCase(rtl::Trim(name));
  return out;
}

std::string FormatSideDifference(const std::string &left, const std::string &right) {
  std::string out;
  AppendSideDifference(out, left, right);
  return out;
}

std::string FormatSideDifferenceThroughFloats(const std::string &left, const std::string &right) {
  // A text that is no number counts as 0. The difference gets the larger number of decimals of the
  // two sides, up to 15: "1.5" less "0.25" is written with two, as 1.25.
  const double l = rtl::StrToFloatDef(left, 0), r = rtl::StrToFloatDef(right, 0);
  const int decimals = std::min(15, std::max(DecimalsOf(left), DecimalsOf(right)));
  return std::string(SideDifferenceHead) +
         NormalizeNumberText(rtl::FloatToStrF(l - r, rtl::ffFixed, 15, decimals));
}

void AppendSideDifference(std::string &out, std::string_view left, std::string_view right) {
  std::int64_t l = 0, r = 0;
  // Both sides must be whole and so must the limit on their difference hold: "120.00" and "100"
  // give 20 here. 900000000000000 less -200000000000000 passes the limit and goes through floats.
  if (ReadWholeNumber(left, l) && ReadWholeNumber(right, r) &&
      std::abs(l - r) < kWholeNumberLimit) {
    out += SideDifferenceHead;
    out += rtl::IntToStr(l - r);
    return;
  }
  out += FormatSideDifferenceThroughFloats(std::string(left), std::string(right));
}

std::string RelatedCellValues(calc::TTaskCalc &calc, calc::TTaskAudit &audit, TReport &report,
                              const std::vector<std::string> &names, bool withTitles) {
  std::string out;
  for (const std::string &name : names) {
    TCell *position = report.CellByRef(name);
    TMainCell *main = position ? position->LinkedMaincell() : nullptr;
    // Names that lead to no cell, to a label or to a cell without data are left out silently, so
    // the text may list fewer cells than were named.
    if (!main || main->IsLabel() || !main->Data)
      continue;
    TDataCell &cell = *main->Data;
    std::string value = calc.ReadCellValue(report, cell);
    double number = 0;
    // Numbers are shown with the cell's own decimals, but with no more than 8. A numeric cell
    // whose text cannot be read as a number keeps that text.
    if (cell.IsNumeric() && rtl::TryStrToFloat(value, number))
      value = common::FormatNumber(std::min<int>(cell.Dec, 8), false, number);
    out +=
        name + (withTitles ? "(" + audit.CellTitle(report, name) + ")" : "") + "=" + value + "; ";
  }
  // Trimming takes the last space but leaves the semicolon, as in "A1=5; B1=7;".
  return rtl::Trim(out);
}

std::string FailureSidesText(calc::TTaskCalc &calc, calc::TTaskAudit &audit, TReport &report,
                             const calc::TCheckSides &sides, std::string_view separator,
                             bool withTitles) {
  // Without code for the left side there is nothing to compare, so the values of the left cells
  // are listed instead.
  if (sides.LeftCode.empty())
    return "相关指标：" + RelatedCellValues(calc, audit, report, sides.LeftCells, withTitles);
  const std::string left = calc.EvaluateFormula(report, sides.LeftCode);
  // A missing right side stays an empty text, which the difference counts as 0.
  const std::string right =
      sides.RightCode.empty() ? std::string() : calc.EvaluateFormula(report, sides.RightCode);
  return TwoSidesText(audit.ShownSide(report, sides.LeftText, sides.LeftCode),
                      audit.ShownSide(report, sides.RightText, sides.RightCode), left, right,
                      separator);
}

std::string TwoSidesText(const calc::TTaskAudit::TShownSide &leftSide,
                         const calc::TTaskAudit::TShownSide &rightSide, const std::string &left,
                         const std::string &right, std::string_view separator) {
  std::string out;
  AppendTwoSidesText(out, leftSide, rightSide, left, right, separator);
  return out;
}

void AppendTwoSidesText(std::string &out, const calc::TTaskAudit::TShownSide &leftSide,
                        const calc::TTaskAudit::TShownSide &rightSide, std::string_view left,
                        std::string_view right, std::string_view separator) {
  out += "公式左边：";
  calc::TTaskAudit::AppendShownSideText(out, leftSide, left);
  out += separator;
  out += "公式右边：";
  calc::TTaskAudit::AppendShownSideText(out, rightSide, right);
  out += separator;
  // The difference is taken from the evaluated values, not from the shown form of the sides, and
  // no separator follows it.
  AppendSideDifference(out, left, right);
}

// --- Entries --------------------------------------------------------------------

void TAuditPaneModel::AddReportResults(TReport &report,
                                       const std::vector<calc::TAuditResultEntry> &failures) {
  const std::string title = report.Alias.empty() ? report.DetailName : report.Alias;
  // A planar sheet can fail as a whole without entries. One placeholder item then stands for it;
  // it has no formula, so SaveNote ignores it and MarkCells marks nothing.
  if (report.IsPlanar() && failures.empty()) {
    TCheckResultItem item;
    item.ListText = "报表" + report.Name + "," + title + ":" + PlanarNotPassedText;
    item.Detail = PlanarRowHintText;
    item.ReportName = report.Name;
    item.Placeholder = true;
    items_.push_back(std::move(item));
    return;
  }
  for (const calc::TAuditResultEntry &failure : failures) {
    const calc::TAuditItemResult &result = failure.Result;
    TCheckResultItem item;
    item.ReportName = report.Name;
    item.Formula = result.Formula;
    // The number at the head of the key becomes the index. A key of "-1" marks an item without
    // formula sides to look up, which is tested below.
    item.ItemIndex = failure.Key == "-1" ? -1 : rtl::LeadingInt(failure.Key);
    item.PromptLine = report.Name + "(" + report.Alias + ")：" + result.Message;
    item.Result = result;
    item.Expanded = result.Expanded;
    item.CanEditNote = result.CanEditAuditNote;

    if (item.ItemIndex != -1) {
      const calc::TCheckSides sides = audit_.CheckSides(report, result.Formula);
      // The slash keeps the two sides apart even if one is empty: A1 and B2 on the left with C3 on
      // the right give "A1;B2/C3", and no left cells give "/C3".
      std::string related = JoinCellNames(sides.LeftCells);
      if (related.empty() || related.back() != '/')
        related += "/";
      item.RelatedCells = rtl::Trim(related + JoinCellNames(sides.RightCells));
      // A detail text that came with the result is kept. The sides are evaluated just when it is
      // blank, so the values are those at the time the item is added.
      item.Detail = rtl::Trim(result.Detail).empty()
                        ? FailureSidesText(calc_, audit_, report, sides, "\r\n", true)
                        : result.Detail;
    } else {
      item.Detail = result.Detail;
    }

    // The list line carries the formula if the pane shows formulas. With formulas hidden, those
    // containing "检查非空" still appear, without the heading.
    std::string suffix;
    if (Shows())
      suffix = " 审核公式:" + result.Formula;
    else if (result.Formula.find("检查非空") != std::string::npos)
      suffix = result.Formula;
    item.ListText = result.Mark + report.Name + "：" + result.Message + suffix;

    item.NoteTag = result.Tag;
    // Expanded items may share a tag, so the MD5 of the formula is appended to give each formula
    // its own note. Tag "T" becomes "T." and 32 hex digits. This must come before the lookup
    // below, which uses the tag as a key.
    if (item.Expanded && !item.NoteTag.empty())
      item.NoteTag += "." + common::DigestToHex(common::Md5OfText(result.Formula));
    // The placeholder stands in the item until a stored note is found; SaveNote recognizes it and
    // does not store it.
    item.Note = AuditNotePlaceholder;
    if (notes_)
      if (auto found = notes_->Find(item)) {
        item.Note = found->first;
        item.NoteRecNo = found->second;
      }
    items_.push_back(std::move(item));
  }
}

std::vector<std::string> TAuditPaneModel::ListLines() const {
  std::vector<std::string> lines;
  for (const TCheckResultItem &item : items_)
    lines.push_back(item.ListText);
  return lines;
}

std::string TAuditPaneModel::DetailText(int index) const {
  if (index < 0 || index >= static_cast<int>(items_.size()))
    return {};
  const TCheckResultItem &item = items_[static_cast<std::size_t>(index)];
  std::string text;
  // The formula line depends on the same setting as the list lines, but it is asked at the time of
  // display, not when the item was added.
  if (Shows())
    text += "审核公式：  " + item.Formula + "\r\n";
  return text + "审核提示：  " + item.PromptLine + "\r\n详细信息：" + item.Detail;
}

bool TAuditPaneModel::NoteEditable(int index) const {
  // The index is tested before the store is asked. Without a store no item can be edited, and
  // NoteText then returns an empty text.
  if (!notes_ || index < 0 || index >= static_cast<int>(items_.size()))
    return false;
  return notes_->CanEdit(items_[static_cast<std::size_t>(index)]);
}

std::string TAuditPaneModel::NoteText(int index) const {
  return NoteEditable(index) ? items_[static_cast<std::size_t>(index)].Note : std::string();
}

void TAuditPaneModel::SaveNote(int index, const std::string &text) {
  if (!NoteEditable(index))
    return;
  TCheckResultItem &item = items_[static_cast<std::size_t>(index)];
  const std::string note = rtl::Trim(text);
  // A text that begins with the placeholder counts as no edit, even if more was typed after it. An
  // item without a formula takes no note.
  if (StartsWith(note, AuditNotePlaceholder) || item.Formula.empty())
    return;
  if (!FileReportOf(calc_.Task(), item.ReportName))
    return;
  // The item is brought in line with the store: after a note is emptied it shows the placeholder
  // again and takes the record number that Save returned.
  item.NoteRecNo = notes_->Save(item, note);
  item.Note = note.empty() ? std::string(AuditNotePlaceholder) : note;
}

TReport *TAuditPaneModel::MarkCells(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()))
    return nullptr;
  const TCheckResultItem &item = items_[static_cast<std::size_t>(index)];
  TReport *report = FileReportOf(calc_.Task(), item.ReportName);
  // For a placeholder the report is still returned, so the caller can open it, but no cells are
  // marked.
  if (!report || item.Placeholder)
    return report;
  auto mark = [&] { audit_.CheckAndMarkItem(*report, item.ItemIndex, item.Formula); };
  // A result of the bound row is evaluated with the table on that row's record. For other reports,
  // or without the callback, the formula is evaluated as the context stands.
  if (gridRecord_ > 0 && item.ReportName == gridReport_ && ReadRecord)
    ReadRecord(*report, gridRecord_, mark);
  else
    mark();
  // The marks of the row's cells changed either way.
  if (IPlanarGrid *grid = BoundGrid())
    grid->HighlightRow(gridRecord_);
  return report;
}

void TAuditPaneModel::BindGridRow(const std::string &report, long record) {
  // The old row has to lose its highlight before its name and record are overwritten, since
  // BoundGrid finds the grid by them.
  UnbindGridRow();
  gridReport_ = report;
  gridRecord_ = record;
}

void TAuditPaneModel::UnbindGridRow() {
  if (IPlanarGrid *grid = BoundGrid())
    grid->HighlightRow(-1);
  gridReport_.clear();
  // Both -1 and 0 mean that no row is bound, as BoundGrid and MarkCells ask for a record above 0.
  gridRecord_ = -1;
}

IPlanarGrid *TAuditPaneModel::BoundGrid() const {
  return gridRecord_ > 0 && GridOf ? GridOf(gridReport_) : nullptr;
}

void TAuditPaneModel::ClearMarks(int index) {
  // The marks on referenced cells are cleared even when the index is out of range; the sweep over
  // the report's own cells needs a valid item.
  audit_.MarkReferencedCells(false, false);
  if (index < 0 || index >= static_cast<int>(items_.size()))
    return;
  if (TReport *report =
          FileReportOf(calc_.Task(), items_[static_cast<std::size_t>(index)].ReportName))
    for (TDataCell *cell : report->DataCells)
      if (auto *main = dynamic_cast<TMainCell *>(cell->Owner))
        main->Mark = 0;
}

void TAuditPaneModel::SaveResults(const std::string &path, bool append) const {
  SaveResultLines(path, ListLines(), append);
}

} // namespace sheet::model
