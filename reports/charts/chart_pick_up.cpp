/*
 * Gathers indicators for a chart series and merges them into it. Entries come from a block of
 * sheet cells through Pick, Offer and Eligible, or from calculation items through AddCalcItem. The
 * letters given at construction steer all of this: they say which data types pass and, by 'P' or
 * 'A', whether picking is confined to the one report. Check tests the stored names once more by
 * the same letters, and AddPickedIndicators writes names and captions into the series as two
 * parallel "|" lists.
 */
#include "reports/charts/chart_pick_up.h"

#include <algorithm>
#include <utility>

#include "analysis/areas/indicator_rules.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"

namespace reports {

// 'P' or 'A' does more than add a letter: the TChartPickUp constructor takes either as a sign to
// stay within this report. A planar report that is no analysis report gives "INP".
std::string ChartPickLetters(const taskmodel::TReport &report) {
  std::string letters = "IN";
  if (report.IsPlanar())
    letters += 'P';
  if (report.IsAnalysisReport())
    letters += 'A';
  return letters;
}

bool ChartPickSingle(const taskmodel::TReport &report) {
  return report.IsPlanar();
}

TChartPickUp::TChartPickUp(const taskmodel::TTask &task, taskmodel::TReport &report,
                           std::string_view letters, bool single)
    : task_(task), report_(report), letters_(letters), single_(single),
      ownReport_(letters.find_first_of("PA") != std::string_view::npos) {
  // Calculation items are listed only when picking is not confined to the report; Check refuses
  // them otherwise.
  if (!ownReport_)
    calcItems_ =
        analysis::ListCalcItemsOfTypes(task_, analysis::MakeRuleSet(letters_), /*quoted=*/false);
}

bool TChartPickUp::Listed(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [name](const TChartIndicator &e) { return gbk::SameText(e.Name, name); });
}

void TChartPickUp::AddCalcItem(const std::string &name) {
  // The percent signs tell an item from a cell reference: item "Profit" is stored as "%Profit%",
  // with the bare "Profit" as its caption.
  const std::string quoted = "%" + name + "%";
  if (!Listed(quoted))
    entries_.push_back({quoted, name});
}

bool TChartPickUp::Eligible(taskmodel::TMainCell &cell) const {
  const taskmodel::TReport *owner = cell.OwnerReport();
  if (!owner)
    return false;
  // A label never stands for a value, except in the total row of a
  // variable-length table, where the generated totals are.
  if (cell.IsLabel() && !analysis::IsPlanarTotalCell(cell))
    return false;
  // Outside own-report mode the owner may be any report whose kind does not come after rkPlanar,
  // so this test relies on the order of the kind values.
  if (ownReport_ ? owner != &report_ : owner->Kind > taskmodel::rkPlanar)
    return false;
  const taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
  // Without a data cell there is no type letter to compare, so a total cell counts as 'N' and
  // anything else is refused.
  if (!data)
    return analysis::IsPlanarTotalCell(cell) && letters_.find('N') != std::string::npos;
  return letters_.find(data->TypeLetter()) != std::string::npos;
}

bool TChartPickUp::Offer(taskmodel::TMainCell &cell) {
  if (!Eligible(cell))
    return false;
  std::string name = cell.FullName();
  // A name already listed keeps its first entry, caption and position included.
  if (Listed(name))
    return false;
  entries_.push_back({std::move(name), analysis::IndicatorCaptionOf(cell)});
  return true;
}

std::string TChartPickUp::Pick(taskmodel::TReport &sheetReport,
                               const taskmodel::TCellRange &block) {
  // Refused before the list is touched, so earlier picks remain.
  if (ownReport_ && &sheetReport != &report_)
    return PickForeignCellText;
  for (int r = block.Row; r < block.Row + block.RowSpan; ++r) {
    // In single mode each row starts the list anew and offers only its first main cell, so a block
    // over rows 3 to 5 ends with at most the entry from row 5.
    if (single_)
      entries_.clear();
    for (int c = block.Col; c < block.Col + block.ColSpan; ++c) {
      // Positions covered by a merged cell are passed over, so it is offered from its main
      // position alone.
      if (!sheetReport.IsMainCellAt(r, c))
        continue;
      taskmodel::TCell *position = sheetReport.CellAt(r, c);
      if (taskmodel::TMainCell *cell = position ? position->MainCell() : nullptr)
        Offer(*cell);
      if (single_)
        break;
    }
  }
  return {};
}

// An index outside the list changes nothing, so moving the first entry up, with b = -1, needs no
// check by the caller.
void TChartPickUp::Swap(int a, int b) {
  const int n = static_cast<int>(entries_.size());
  if (a >= 0 && b >= 0 && a < n && b < n)
    std::swap(entries_[static_cast<std::size_t>(a)], entries_[static_cast<std::size_t>(b)]);
}

std::string TChartPickUp::Check() const {
  const analysis::TRuleSet types = analysis::MakeRuleSet(letters_);
  for (const TChartIndicator &entry : entries_) {
    bool ok = false;
    // A name that resolves to a cell is judged as that cell, a covered position by the main cell
    // over it. Only a name that does not resolve is tried as a calculation item. The first refused
    // entry ends the check, and an empty list passes.
    if (taskmodel::TCell *position = report_.CellByRef(entry.Name)) {
      taskmodel::TMainCell *cell =
          position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
      ok = cell && Eligible(*cell);
    } else {
      ok = !ownReport_ && analysis::CalcItemTypeIn(task_, entry.Name, types);
    }
    if (!ok)
      return "指标" + entry.Caption + "不合法!";
  }
  return {};
}

void AddPickedIndicators(TSeryInfo &serie, const std::vector<TChartIndicator> &picked,
                         bool replace) {
  std::vector<std::string> captions, names;
  if (!replace) {
    captions = SplitChartList(serie.zbCaptions);
    names = SplitChartList(serie.zbNames);
    // Captions and names belong together by index, so the shorter list is padded first. With 2
    // captions and 3 names the third caption becomes empty; without this, new entries would be
    // paired wrongly.
    captions.resize(std::max(captions.size(), names.size()));
    names.resize(captions.size());
  }
  for (const TChartIndicator &entry : picked) {
    // `names` grows inside the loop, so a name repeated within `picked` is dropped as well as one
    // the series already had.
    const bool known = std::any_of(names.begin(), names.end(), [&entry](const std::string &n) {
      return gbk::SameText(n, entry.Name);
    });
    if (known)
      continue;
    captions.push_back(entry.Caption);
    names.push_back(entry.Name);
  }
  serie.zbCaptions = JoinChartList(captions);
  serie.zbNames = JoinChartList(names);
}

} // namespace reports
