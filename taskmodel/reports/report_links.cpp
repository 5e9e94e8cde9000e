/*
 * Reads, writes and resolves the links by which blank labels stand for variable-length reports.
 * ReadLinkProperties makes the link from the cell's property text and WriteLinkProperties puts it
 * back under the same keys. A link holds just the report's name; the queries resolve it through
 * the task of the cell's report on each call, so a missing cell, report or task makes them answer
 * null or false.
 */
#include "taskmodel/reports/report_links.h"

#include <memory>

#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {
namespace {

IReportTask *LinkTaskOf(const TMainCell *cell) {
  const TReport *report = cell ? cell->OwnerReport() : nullptr;
  return report ? report->Task : nullptr;
}

// "true" sets and "false" clears, any case; anything else keeps the flag.
void ReadLinkFlag(const common::TTextEntryIndex &props, const char *key, bool &flag) {
  const std::string value = gbk::LowerCase(props.Fetch(key));
  if (value == "true")
    flag = true;
  else if (value == "false")
    flag = false;
}

// Whether the ";"-separated text holds the key, with any value.
bool HoldsKey(std::string_view props, std::string_view key) {
  // One key is the start of the others: a search for "LinkedPlanar" also hits
  // "LinkedPlanar_NeedHj=". So a hit counts only at the start of an entry and directly before "=",
  // and the search goes on after a false hit.
  for (std::size_t at = props.find(key); at != std::string_view::npos; at = props.find(key, at + 1))
    if ((at == 0 || props[at - 1] == ';') && at + key.size() < props.size() &&
        props[at + key.size()] == '=')
      return true;
  return false;
}

} // namespace

void TlinkInfor::SetLinkText(const std::string &text) {
  linkText_ = text;
  // "R1 x y" names report "R1", while linkText_ keeps the whole text for writing back. A leading
  // blank gives an empty name, which links nothing.
  const std::size_t blank = text.find(' ');
  LinkedReportName = blank == std::string::npos ? text : text.substr(0, blank);
  LinkedRecNo = 1;
  // Comes last because the task is handed this link and must find the new name and record number
  // in it.
  if (IReportTask *task = LinkTaskOf(MainCell))
    task->RefreshLink(*this);
}

TReport *TlinkInfor::LinkedReport() const {
  IReportTask *task = LinkTaskOf(MainCell);
  if (!task || rtl::Trim(LinkedReportName).empty())
    return nullptr;
  return task->ReportByName(LinkedReportName);
}

bool TlinkInfor::IsLinked() const {
  // The label's own text goes before the link: once it has any, the link is no longer shown,
  // though it is still kept.
  if (!MainCell || !rtl::Trim(MainCell->Text).empty())
    return false;
  const TReport *linked = LinkedReport();
  return linked && linked->Kind == rkPlanar;
}

bool TlinkInfor::IsPlanarLink() const {
  const TReport *linked = LinkedReport();
  return linked && linked->HasPlanarSumRow() && NeedHj;
}

bool TlinkInfor::IsIndexedLink() const {
  const TReport *linked = LinkedReport();
  return linked && !rtl::Trim(linked->AuxKeyCells).empty() && SortByKeyCell;
}

void ReadLinkProperties(TMainCell &cell) {
  ReadLinkProperties(cell, KeyEntries(cell.Props.str()));
}

void ReadLinkProperties(TMainCell &cell, const common::TTextEntryIndex &props) {
  // A data cell never carries a link: most cells of a report need none.
  if (!cell.IsLabel()) {
    cell.Link.reset();
    return;
  }
  // A label that cannot carry a link still gets one with default values, so values from an earlier
  // read do not linger.
  cell.Link = std::make_unique<TlinkInfor>(&cell);
  if (!cell.CanCarryLink())
    return;
  TlinkInfor &link = *cell.Link;
  const std::string text = props.Fetch(LinkTextKey);
  if (!text.empty())
    link.SetLinkText(text);
  ReadLinkFlag(props, LinkNeedHjKey, link.NeedHj);
  ReadLinkFlag(props, LinkSortByKeyCellKey, link.SortByKeyCell);
  int rows = 0;
  // Text that is no number, or a count of zero or less, leaves PrintRowCount at the new link's 0.
  if (rtl::TryStrToInt(props.Fetch(LinkPrintRowCountKey), rows) && rows > 0)
    link.PrintRowCount = rows;
}

void WriteLinkProperties(const TMainCell &cell, std::string &props) {
  // The keys in `props` stay untouched here, for instance when the label has got a text of its
  // own.
  if (!cell.CanCarryLink())
    return;
  // A label that links nothing and whose text never held the keys keeps
  // its text as it is: a file read and written back keeps its bytes.
  const TlinkInfor *link = cell.Link.get();
  // These are the defaults of a new TlinkInfor; a changed default there must be changed here too,
  // or untouched labels would have keys added to their text.
  const bool fresh = !link || (link->NeedHj && !link->SortByKeyCell && link->PrintRowCount == 0 &&
                               link->LinkText().empty());
  if (fresh && !HoldsKey(props, LinkTextKey) && !HoldsKey(props, LinkNeedHjKey) &&
      !HoldsKey(props, LinkSortByKeyCellKey) && !HoldsKey(props, LinkPrintRowCountKey))
    return;
  if (link) {
    SetKeyBool(props, LinkNeedHjKey, link->NeedHj);
    SetKeyBool(props, LinkSortByKeyCellKey, link->SortByKeyCell);
    SetKeyInt(props, LinkPrintRowCountKey, link->PrintRowCount);
  }
  // Without a link this point is reached only when the text already held one of the keys; then
  // just the link text is set, to empty.
  SetKeyValue(props, LinkTextKey, link ? link->LinkText() : std::string());
}

bool IsLinkCell(const TMainCell &cell) {
  return cell.IsLabel() && cell.Link && cell.Link->IsLinked();
}

void LinkCellsOf(const TReport &report, std::vector<TMainCell *> &cells) {
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      // A block spanning several positions is taken once, at its main cell.
      if (!report.IsMainCellAt(r, c))
        continue;
      TMainCell *main = report.CellAt(r, c)->MainCell();
      if (main && IsLinkCell(*main))
        cells.push_back(main);
    }
}

} // namespace taskmodel
