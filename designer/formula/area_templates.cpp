/*
 * Keeps two short lists of reusable templates in text files and moves or copies analysis areas.
 * Loading passes each line through Add, so the size limit holds for files too, and saving goes to
 * the user's folder. Areas are moved by shifting their rectangles: RelocateArea tests the shifted
 * area and restores it on refusal, while the clipboard clones areas on Add and again on PasteTo,
 * after CanPaste has agreed.
 */
#include "designer/formula/area_templates.h"

#include <algorithm>
#include <climits>

#include "designer/formula/analysis_checks.h"
#include "designer/model/analysis_areas.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/reports/report.h"

namespace designer::formula {

namespace {

const char *FileOf(int list) {
  return list == 0 ? IndicatorTemplateFile : ConditionTemplateFile;
}

// Edges belong to the rectangle: a Right of 4 overlaps a Left of 4 but not a Left of 5.
bool Overlap(const taskmodel::TRect &a, const taskmodel::TRect &b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

taskmodel::TRect Moved(const taskmodel::TRect &r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

} // namespace

TFxqmodelfactory::TFxqmodelfactory(std::string installedFolder, std::string userFolder)
    : installed_(std::move(installedFolder)), user_(std::move(userFolder)) {}

// Making room before the append keeps the list within TemplatesPerList. The returned reference
// holds only until the list changes again.
const Tfxqmodel &TFxqmodelfactory::Add(int list, const std::string &value,
                                       const std::string &caption) {
  std::vector<Tfxqmodel> &models = lists_.at(static_cast<std::size_t>(list));
  if (models.size() >= TemplatesPerList)
    models.erase(models.begin());
  models.push_back({caption, value});
  return models.back();
}

std::string TFxqmodelfactory::FilePath(int list) const {
  return user_ + FileOf(list);
}

// Nothing is cleared first, so loading twice adds the templates twice and pushes older ones out. A
// user's file that exists but is empty still hides the installed one.
void TFxqmodelfactory::Load(int list) {
  std::string path = FilePath(list);
  if (!fs::FileExists(path))
    path = installed_ + FileOf(list);
  if (!fs::FileExists(path))
    return;
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string &line = lines[i];
    const std::size_t tab = line.find('\t');
    const std::string value = line.substr(0, tab);
    if (!value.empty())
      Add(list, value, tab == std::string::npos ? std::string() : line.substr(tab + 1));
  }
}

void TFxqmodelfactory::LoadAll() {
  Load(0);
  Load(1);
}

void TFxqmodelfactory::Save(int list) const {
  fs::ForceDirectories(user_);
  // The text is complete before the file is opened, so a bad list index throws without touching
  // the file.
  std::string text;
  for (const Tfxqmodel &model : lists_.at(static_cast<std::size_t>(list)))
    text += model.Value + "\t" + model.Caption + "\r\n";
  fs::AtomicFile file(FilePath(list));
  file.Write(text);
  file.Commit();
}

void TFxqmodelfactory::SaveAll() const {
  Save(0);
  Save(1);
}

bool RelocateArea(taskmodel::TReport &sheet, taskmodel::TFXQ &area, int row, int col) {
  const taskmodel::TRect old = area.FxqRect;
  area.FxqRect = Moved(old, col - old.Left, row - old.Top);
  if (CanPlaceArea(sheet, area))
    return true;
  area.FxqRect = old;
  return false;
}

void TFxqCopyInfor::Add(const taskmodel::TFXQ &area) {
  copies_.push_back(model::CloneArea(area, area.Report(), area.Task()));
}

taskmodel::TRect TFxqCopyInfor::Bounds() const {
  // With no copies this inverted start value is what comes back, which is why CanPaste tests for
  // an empty clipboard first.
  taskmodel::TRect bounds{INT_MAX, INT_MAX, -1, -1};
  for (const auto &copy : copies_) {
    const taskmodel::TRect &r = copy->FxqRect;
    bounds = {std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
              std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom)};
  }
  return bounds;
}

bool TFxqCopyInfor::CanPaste(const taskmodel::TReport &sheet, int sheetKind, int row,
                             int col) const {
  if (copies_.empty())
    return false;
  const taskmodel::TRect bounds = Bounds();
  const taskmodel::TRect target = Moved(bounds, col - bounds.Left, row - bounds.Top);
  // Rows and columns count from 1 here, so a Bottom equal to RowCount still fits.
  if (target.Bottom > sheet.RowCount || target.Right > sheet.ColCount || row < 1 || col < 1)
    return false;
  // The whole bounding rectangle must be free, so an area lying in a gap between two copies also
  // blocks the paste.
  for (const auto &area : sheet.AnalysisAreas)
    if (Overlap(area->FxqRect, target))
      return false;
  return !(sheetKind == model::skFloatStat && !sheet.AnalysisAreas.empty());
}

std::size_t TFxqCopyInfor::PasteTo(taskmodel::TReport &sheet, int sheetKind, int row,
                                   int col) const {
  if (!CanPaste(sheet, sheetKind, row, col))
    return 0;
  const taskmodel::TRect bounds = Bounds();
  // Copies at Left 5, Top 2 and Left 3, Top 4 have bounds starting at Left 3, Top 2; neither
  // starts there, so nothing is pasted.
  const taskmodel::TFXQ *anchor = nullptr;
  for (const auto &copy : copies_)
    if (copy->FxqRect.Left == bounds.Left && copy->FxqRect.Top == bounds.Top)
      anchor = copy.get();
  if (!anchor)
    return 0;
  for (const auto &copy : copies_) {
    auto pasted = model::CloneArea(*copy, &sheet, copy->Task());
    // One offset serves all copies, which keeps their layout relative to each other.
    pasted->FxqRect = Moved(copy->FxqRect, col - anchor->FxqRect.Left, row - anchor->FxqRect.Top);
    sheet.AnalysisAreas.push_back(std::move(pasted));
  }
  return copies_.size();
}

} // namespace designer::formula
