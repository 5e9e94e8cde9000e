/*
 * Gathers the data cells of a sheet's grid and works on the list indicators and other objects
 * linked to them. MainDataCells fixes the order, row by row, and the indicator list and the sort
 * names both follow it through ForEachDataCell. A sort text is first mapped to cell names, and the
 * sort check then judges those names one at a time. The checks report by returning false and
 * filling the caller's message, which they leave untouched on success. Copying linked objects and
 * taking over segment settings stand apart from that path.
 */
#include "designer/model/analysis_lists.h"

#include <algorithm>

#include "analysis/lists/list_objects.h"
#include "analysis/lists/list_segments.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

template <typename F> void ForEachDataCell(const taskmodel::TReport &sheet, F &&visit) {
  for (taskmodel::TMainCell *cell : MainDataCells(sheet))
    if (taskmodel::TDataCell *data = cell->DataCell())
      visit(*cell, *data);
}

// Unlike a splitter that drops the end, this keeps the piece behind the last separator: "a;b;"
// gives "a", "b" and an empty piece, and an empty text gives one empty piece.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos)
      return parts;
    from = at + 1;
  }
}

} // namespace

std::vector<taskmodel::TMainCell *> MainDataCells(const taskmodel::TReport &sheet) {
  std::vector<taskmodel::TMainCell *> cells;
  for (int r = 0; r < sheet.RowCount; ++r)
    for (int c = 0; c < sheet.ColCount; ++c) {
      // Only a position that is itself the main cell counts, so a cell is not listed again for
      // other positions that refer to it. The pointers returned still belong to the sheet.
      taskmodel::TCell *position = sheet.CellAt(r, c);
      if (position && position->IsMaincell() && position->MainCell()->Kind == taskmodel::ckData)
        cells.push_back(position->MainCell());
    }
  return cells;
}

int ZbMethodIndex(std::string_view name) {
  for (std::size_t i = 0; i < ZbMethodNames.size(); ++i)
    if (name == ZbMethodNames[i])
      return static_cast<int>(i);
  // An unknown name gives the same index as the first name of the table, so the result cannot tell
  // the two apart.
  return 0;
}

int ShownZbMethod(const taskmodel::TZb &zb) {
  // The table has nine names, so 8 is the last method shown as itself and 9 already shows as 0.
  return zb.Method < ZbMethodNames.size() ? zb.Method : 0;
}

std::string CellCaptionOf(const taskmodel::TDataCell &cell) {
  return analysis::DataCellCaption(cell, std::string());
}

taskmodel::TReport *ListSourceReport(const TRPForm &sheet) {
  const int kind = sheet.Report().Kind;
  TRpProject *task = sheet.Project();
  if (!task || (kind != taskmodel::rkList && kind != taskmodel::rkHoriList))
    return nullptr;
  const auto *list =
      dynamic_cast<const taskmodel::TanalyseListObj *>(sheet.Report().AnalyseObj.get());
  // The source stays null for a horizontal list, for a list without its analysis object and when
  // the lookup by name finds nothing; each of these cases falls back to the information sheet.
  TRPForm *source =
      kind == taskmodel::rkList && list ? task->SheetByName(list->PlanarRpf) : nullptr;
  if (!source)
    source = task->InfoSheet();
  return source ? &source->Report() : nullptr;
}

std::vector<std::pair<std::string, taskmodel::TZb *>> RefreshIndicators(taskmodel::TReport &sheet) {
  std::vector<std::pair<std::string, taskmodel::TZb *>> indicators;
  ForEachDataCell(sheet, [&](taskmodel::TMainCell &, taskmodel::TDataCell &data) {
    if (auto *zb = dynamic_cast<taskmodel::TZb *>(data.LinkedObject.get())) {
      // The call changes the sheet: the caption is written into the linked indicator itself. The
      // pointers handed out remain the cells' property and are good only while the cells keep
      // these objects.
      zb->Caption = CellCaptionOf(data);
      indicators.emplace_back(zb->Name, zb);
    }
  });
  return indicators;
}

std::string DefaultListName(const TRpProject &project, const std::string &title) {
  // The callback tells the naming routine whether a caption is taken, comparing it with the detail
  // name of each sheet of the project.
  return analysis::ListDefaultName(title, [&project](const std::string &caption) {
    for (int i = 0; i < project.SheetCount(); ++i)
      if (const TRPForm *sheet = project.Sheet(i); sheet && sheet->Report().DetailName == caption)
        return true;
    return false;
  });
}

// The result follows the grid, not the sort text: for "b;a", with a linked to B2 and b to C2, it
// is "B2;C2".
std::string SortZbNamesToCells(const taskmodel::TReport &sheet, std::string_view sortText) {
  std::vector<std::string> wanted = SplitAt(sortText, ';');
  std::string names;
  ForEachDataCell(sheet, [&](taskmodel::TMainCell &cell, taskmodel::TDataCell &data) {
    const auto *zb = dynamic_cast<const taskmodel::TZb *>(data.LinkedObject.get());
    if (!zb)
      return;
    const auto at = std::find(wanted.begin(), wanted.end(), zb->Name);
    if (at == wanted.end())
      return;
    names += ";" + cell.GetName();
    // A matched expression is used up, so one that is named once yields only the first cell linked
    // to it, even if later cells carry the same expression.
    wanted.erase(at);
  });
  return names.empty() ? names : names.substr(1);
}

bool CheckSortIndicators(const taskmodel::TReport &sheet, std::string_view sortText,
                         std::string &message) {
  const std::string cells = SortZbNamesToCells(sheet, sortText);
  // Expressions linked to no cell have already been dropped, so a sort text made up only of those
  // passes, as an empty one does. Stopping here also matters because SplitAt would turn the empty
  // text into one empty name, which would then be looked up as a cell.
  if (cells.empty())
    return true;
  for (const std::string &name : SplitAt(cells, ';')) {
    const std::string refused = SortRefIllegalText + name + "!";
    // A reference into another sheet is refused before the lookup, so that it gets its own message
    // and is not searched for in this sheet.
    if (name.find("->") != std::string::npos) {
      message = refused + "排序指标不能为外表表元!";
      return false;
    }
    taskmodel::TCell *position = sheet.CellByRef(name);
    taskmodel::TMainCell *cell = position ? position->MainCell() : nullptr;
    if (!cell) {
      message = refused;
      return false;
    }
    taskmodel::TDataCell *data = cell->Kind == taskmodel::ckData ? cell->DataCell() : nullptr;
    if (!data) {
      message = refused + "\r\n排序指标必须为数据表元";
      return false;
    }
    // Cells whose detail name is one of these two, the serial number and the line number, may not
    // serve as sort keys.
    if (data->DetailName == "序号" || data->DetailName == "行次") {
      message = refused + "\r\n" + data->DetailName + "不能参加排序!";
      return false;
    }
    if (dynamic_cast<const taskmodel::TGroupDefCell *>(data->LinkedObject.get())) {
      message = refused + "\r\n分组表元不能参加排序!";
      return false;
    }
  }
  return true;
}

bool CheckStartColumn(const taskmodel::TReport &sheet, int column, std::string &message) {
  // A sheet without rows refuses every column, even one within its column count.
  if (sheet.RowCount >= 1 && column >= 1 && column <= sheet.ColCount)
    return true;
  message = StartColumnIllegalText;
  return false;
}

TLeftId ParseLeftId(const taskmodel::TFloatZb &zb) {
  static constexpr std::string_view word = "LEFTID(";
  const std::string basis = rtl::Trim(zb.Basis.zzexp);
  TLeftId result;
  // The basis is trimmed and compared without regard to case, so " leftid( 4 )" gives 4. The match
  // also proves that the text is at least as long as the word, which the substr below relies on.
  result.LeftId = rtl::UpperCase(basis.substr(0, word.size())) == word;
  if (result.LeftId) {
    // Without a closing bracket the rest of the text is taken as the number; whatever follows the
    // bracket is ignored. When the word does not match, Length stays 0.
    const std::size_t close = basis.find(')', word.size());
    const std::string number = rtl::Trim(basis.substr(
        word.size(), close == std::string::npos ? std::string::npos : close - word.size()));
    result.Length = rtl::StrToIntDef(number, 6);
  }
  return result;
}

// The class is tested first: a grouping level clones itself, and a list indicator is rebuilt from
// its name, caption and method. What is left is told apart by Kind.
std::unique_ptr<taskmodel::TLinkObj> CloneLinkObj(const taskmodel::TLinkObj &object) {
  if (const auto *group = dynamic_cast<const taskmodel::TGroupDefCell *>(&object))
    return group->Clone();
  if (const auto *zb = dynamic_cast<const taskmodel::TZb *>(&object)) {
    auto copy = std::make_unique<taskmodel::TZb>();
    copy->Name = zb->Name;
    copy->Caption = zb->Caption;
    copy->Method = zb->Method;
    return copy;
  }
  // The floating indicators copy through their own record and settings
  // text, so every field they keep travels.
  std::unique_ptr<taskmodel::TLinkObj> copy;
  switch (object.Kind) {
  case taskmodel::lkFloatZb:
    copy = std::make_unique<taskmodel::TFloatZb>();
    break;
  case taskmodel::lkSubNodeFloatZb:
    copy = std::make_unique<taskmodel::TSubNodeFloatZb>();
    break;
  case taskmodel::lkSubCodeFloatZb:
    copy = std::make_unique<taskmodel::TSubCodeFloatZb>();
    break;
  default:
    // A kind not named above gives a plain TLinkObj that carries over the kind alone.
    return std::make_unique<taskmodel::TLinkObj>(object.Kind);
  }
  rtl::TMemoryStream record;
  object.WriteRecord(record);
  // Writing leaves the stream at its end, so it must go back to the start before the copy can read
  // the record.
  record.Seek(0, rtl::soBeginning);
  copy->ReadRecord(record);
  std::string text = object.SavePropText();
  copy->LoadPropText(text);
  return copy;
}

bool SetNumericSegments(taskmodel::TGroupDefCell &group, std::string_view fields,
                        std::string &message) {
  try {
    // The parse is run only for its exception and its result is dropped. The level is changed
    // after it has succeeded, so a refused text leaves the old segments in place.
    analysis::ParseDataBlocks(fields);
  } catch (const rtl::Exception &e) {
    message = e.Message;
    return false;
  }
  group.Fields = std::string(fields);
  return true;
}

} // namespace designer::model
