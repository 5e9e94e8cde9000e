// Copying one cell's block onto another and the cell's place in the
// sheet's analysis areas.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/text/name_value_text.h"
#include "designer/model/analysis_lists.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_sheet.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Every name=value entry of `from` set into `into`: a name both have takes
// the source's value, names only the target has stay.
void MergeProperties(std::string_view from, std::string &into) {
  // Walks the text entry by entry, with pos at the start of the entry being read.
  std::size_t pos = 0;
  while (pos < from.size()) {
    pos = ::common::SkipLineSeparators(from, pos, ";");
    if (pos >= from.size())
      break;
    const std::size_t semi = from.find(';', pos);
    const std::size_t eq = from.find('=', pos);
    // An entry with no '=' of its own is passed over: in "a;b=1" the first ';' comes before the
    // first '=', so reading resumes at b.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      pos = semi == std::string_view::npos ? from.size() : semi + 1;
      continue;
    }
    std::size_t end = eq + 1;
    const std::string value = ::common::ReadEntryValue(from, eq + 1, ";", end);
    const std::string_view name = from.substr(pos, eq - pos);
    if (!name.empty())
      ::common::SetParamValue(into, name, value);
    pos = end;
  }
}

// Row and column offsets of the cell in the area; false above or left of
// it.
bool AreaOffsets(const TRPCell &cell, const taskmodel::TFXQ &area, std::size_t &r, std::size_t &c) {
  // The sign test comes before the casts, since a negative offset would turn into a huge index. A
  // cell in row 5 of an area whose top is 3 gets r = 2.
  const int dr = cell.Row() - area.FxqRect.Top, dc = cell.Col() - area.FxqRect.Left;
  if (dr < 0 || dc < 0)
    return false;
  r = static_cast<std::size_t>(dr);
  c = static_cast<std::size_t>(dc);
  return true;
}

} // namespace

bool TRPCell::CopyFrom(const TRPCell &source, std::int32_t parts, bool withEdges, bool all) {
  const taskmodel::TMainCell *from = source.Main();
  taskmodel::TMainCell &main = EnsureMain();
  if (!from || from == &main)
    return false;
  if (all)
    parts = cpBorders | cpData | cpLayout | cpText;
  // Kept by value because CopyCellParts replaces Props with the source's; the cell's own entries
  // are put back afterwards and the source's merged over them.
  const std::string own = main.PropertyText();
  if (source.Kind() == ckDataCell && (parts & cpData))
    SetDataKind(source.Data().DataKind(), true);
  CopyCellParts(*this, source, parts, withEdges);
  main.Props = own;
  MergeProperties(from->PropertyText(), main.EditPropertyText());
  SetWrap(source.IsWrap());
  if (Kind() == ckFixed)
    SetSchemeColor(Sheet().Scheme().FixedColor);
  // CopyCellParts brings the slant labels whatever the mask says, so a cell that ends up with
  // labels is made a bias cell to match.
  if (!main.SlantLabels.empty() && Kind() != ckBias)
    SetKind(ckBias);
  if (all)
    if (taskmodel::TDataCell *def = Data().Def()) {
      // The clone gives this definition an object of its own; a source without a linked object
      // clears the target's.
      const taskmodel::TDataCell *sourceDef = source.Data().Def();
      def->LinkedObject =
          sourceDef && sourceDef->LinkedObject ? CloneLinkObj(*sourceDef->LinkedObject) : nullptr;
    }
  ApplyScheme();
  return true;
}

taskmodel::TFXQ *TRPCell::AnalysisArea() const {
  if (position_->IsHeadCell())
    return nullptr;
  // Bounds are inclusive on all four sides, and the first area in list order that holds the cell
  // wins.
  for (const auto &area : Sheet().Report().AnalysisAreas) {
    const taskmodel::TRect &r = area->FxqRect;
    if (row_ >= r.Top && row_ <= r.Bottom && col_ >= r.Left && col_ <= r.Right)
      return area.get();
  }
  return nullptr;
}

bool TRPCell::SetAreaCondition(const std::string &text) {
  taskmodel::TFXQ *area = AnalysisArea();
  std::size_t r = 0, c = 0;
  if (!area || !AreaOffsets(*this, *area, r, c))
    return false;
  // With conditions on rows the row offset picks the entry, otherwise the column offset;
  // indicators lie on the other axis, so SetAreaIndicator chooses the opposite way.
  const std::size_t index = area->RowisCondition ? r : c;
  if (index >= static_cast<std::size_t>(area->CalcConditions.Count()))
    return false;
  area->CalcConditions.SetStrings(static_cast<int>(index), text);
  return true;
}

bool TRPCell::SetAreaIndicator(const std::string &text) {
  taskmodel::TFXQ *area = AnalysisArea();
  std::size_t r = 0, c = 0;
  if (!area || !AreaOffsets(*this, *area, r, c))
    return false;
  const std::size_t index = area->RowisCondition ? c : r;
  // A slot may exist yet hold no indicator; it is refused like an index past the end.
  if (index >= area->Zbs.size() || !area->Zbs[index])
    return false;
  area->Zbs[index]->zbname = text;
  return true;
}

} // namespace designer::model
