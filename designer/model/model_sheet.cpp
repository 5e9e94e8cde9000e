/*
 * Keeps one sheet under edit: it owns the report and a grid laid over it, and turns them back into
 * file bytes. Both constructors put the report in place before the grid, and the destructor frees
 * the grid first. Saving runs from SaveToFile through FileBytes, which takes cell-id tags out of
 * the formulas for the length of the write. The index by id is filled on request and not kept up
 * to date by itself.
 */
#include "designer/model/model_sheet.h"

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_sheet_undo.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_formula_texts.h"
#include "designer/model/sheet_settings.h"
#include "platform/fs/atomic_file.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/report_files/report_file.h"

namespace designer::model {

TRPForm::TRPForm(TRpProject *project, std::unique_ptr<taskmodel::TReport> report, bool attach)
    : project_(project), report_(std::move(report)) {
  grid_ = std::make_unique<TRPdatagrid>(*this);
  for (const taskmodel::TRPpicture &picture : report_->Pictures) {
    std::int64_t number = 0;
    // INT32_MAX itself is passed over, since one above it would not fit an int. Pictures named
    // "3", "7" and "logo" leave the counter at 8.
    if (rtl::TryWholeInt64(picture.Name, number) && number > 0 && number < INT32_MAX &&
        number >= NextPictureNumber)
      NextPictureNumber = static_cast<int>(number) + 1;
  }
  ReadSheetSettings(*this);
  // A file whose lock byte says so keeps its list's database structure for
  // this session; the file itself is written with the plain byte again.
  if (report_->KeepListStructure) {
    ListStructureLocked = true;
    report_->KeepListStructure = false;
  }
  if (attach)
    AttachSheetUndo(*this);
}

TRPForm::TRPForm(TRpProject *project, std::unique_ptr<taskmodel::TReport> report, int rows,
                 int cols, int rowHeight, int colWidth)
    : project_(project), report_(std::move(report)) {
  ApplyDesignerPrintDefaults(report_->PrintOption);
  // The design program's own form of the file's last texts.
  report_->DependentsTab = false;
  report_->DependentsRepeated = true;
  grid_ = std::make_unique<TRPdatagrid>(*this, rows, cols, rowHeight, colWidth);
  modified_ = true;
  AttachSheetUndo(*this);
}

TRPForm::~TRPForm() {
  // The undo records find a sheet by its report's address, so it is taken out while the report
  // still exists.
  DetachSheetUndo(*this);
  // The grid's cells point into the report's positions.
  grid_.reset();
}

namespace {

// The cell-id tags of the sheet's formulas are left out of its file; the
// tagged texts come back whatever happens.
class TTagsOffScope {
public:
  explicit TTagsOffScope(taskmodel::TReport &report) {
    for (taskmodel::TDataCell *cell : report.DataCells)
      if (cell) {
        Strip(*cell, nullptr, cell->FormulaZz);
        Strip(*cell, &taskmodel::TDataCellExtras::CalcConditionzzexp,
              cell->Extras().CalcConditionzzexp);
        Strip(*cell, &taskmodel::TDataCellExtras::DefaultValueZz, cell->Extras().DefaultValueZz);
      }
  }
  ~TTagsOffScope() {
    for (TTagged &tagged : tagged_)
      Put(*tagged.Cell, tagged.Field, tagged.Text);
  }
  TTagsOffScope(const TTagsOffScope &) = delete;
  TTagsOffScope &operator=(const TTagsOffScope &) = delete;

private:
  using TField = std::string taskmodel::TDataCellExtras::*;
  struct TTagged {
    taskmodel::TDataCell *Cell;
    TField Field; // nullptr: the formula
    std::string Text;
  };
  static void Put(taskmodel::TDataCell &cell, TField field, const std::string &text) {
    if (field)
      cell.SetExtraText(field, text);
    else
      cell.FormulaZz = text;
  }
  void Strip(taskmodel::TDataCell &cell, TField field, const std::string &text) {
    if (text.find(calc::kCellIdTag) == std::string::npos)
      return;
    // `text` refers to the cell's own field, so the tagged copy is stored before Put overwrites
    // it.
    tagged_.push_back({&cell, field, text});
    Put(cell, field, calc::StripFormulaCellIds(text));
  }
  std::vector<TTagged> tagged_;
};

} // namespace

// BeforeWrite comes first because it may change the report's pictures. tagsOff lasts until the
// return, so PrepareSheetForSave and the writer both work on untagged formulas. The modified flag
// is left alone here.
std::string TRPForm::FileBytes() {
  if (BeforeWrite)
    BeforeWrite();
  TTagsOffScope tagsOff(*report_);
  TTextTagsOff textTagsOff(*this);
  PrepareSheetForSave(*this);
  std::string buffer;
  buffer.reserve(lastFileSize_);
  rtl::TMemoryStream stream(std::move(buffer));
  taskmodel::WriteReportToStream(*report_, stream,
                                 taskmodel::DesignReportFileRules(ShellSeams().HeadTextMeasure));
  std::string bytes = stream.TakeData();
  lastFileSize_ = bytes.size();
  return bytes;
}

void TRPForm::SaveToFile(const std::string &path) {
  if (InCellPickingMode())
    return;
  // If building or replacing the file raises, the next line is not reached and the sheet still
  // counts as modified.
  fs::ReplaceFile(path, FileBytes());
  modified_ = false;
}

int TRPForm::SheetKind() const {
  return taskmodel::KindCodeToWrite(*report_);
}

bool TRPForm::IsAnalysisTable() const {
  const int kind = SheetKind();
  // The range relies on the numeric order of the kinds: 2 and 5 to 8 pass, 3 and 4 do not. Kind 5
  // is a record table as well.
  return kind == skStandardStat || (kind >= skListQuery && kind <= skAnalysis);
}

bool TRPForm::IsRecordTable() const {
  const int kind = SheetKind();
  return kind == skVarLength || kind == skListQuery;
}

TColorScheme TRPForm::Scheme() const {
  const taskmodel::TReport &r = *report_;
  TColorScheme scheme;
  scheme.DataMode = r.DataColorMode;
  scheme.FixedMode = r.LabelColorMode;
  scheme.FixedColor = r.ColorPlan[8];
  scheme.CharColor = r.ColorPlan[taskmodel::dtChar];
  scheme.NumberColor = r.ColorPlan[taskmodel::dtNumeric];
  scheme.DateColor = r.ColorPlan[taskmodel::dtDate];
  scheme.LogicalColor = r.ColorPlan[taskmodel::dtLogical];
  scheme.LineColor = Settings.LineColor;
  return scheme;
}

int TRPForm::NextCellId() {
  // The stored counter may lag behind the ids a file holds: never hand out
  // one that a cell has.
  if (nextId_ < 0) {
    nextId_ = report_->MaxCellUniqueId;
    for (const taskmodel::TDataCell *cell : report_->DataCells)
      if (cell && cell->Id >= nextId_)
        nextId_ = cell->Id + 1;
  }
  // The stored counter is the next free id, not the highest used: with a counter of 10 and cells 4
  // and 12, the first call returns 13 and stores 14. Undo does not reset nextId_, so ids handed
  // out before it are not given again.
  const int id = nextId_++;
  report_->MaxCellUniqueId = nextId_;
  return id;
}

void TRPForm::SetModified(bool modified) {
  modified_ = modified;
}

// Switching on leaves the index empty until RebuildCellIdIndex is called.
void TRPForm::SetCellIndexing(bool on) {
  indexing_ = on;
  if (!on)
    byId_.clear();
}

void TRPForm::RebuildCellIdIndex() {
  byId_.clear();
  if (!indexing_)
    return;
  for (int r = 1; r <= grid_->Rows(); ++r)
    for (int c = 1; c <= grid_->Cols(); ++c) {
      // Of two cells sharing an id, the later in row order wins. The pointers are the grid's own,
      // so the index must be rebuilt whenever the grid makes its cells anew.
      TRPCell *cell = grid_->Cell(r, c);
      if (cell && cell->IsMainCell() && cell->Kind() == ckDataCell)
        byId_[cell->Data().CellId()] = cell;
    }
}

TRPCell *TRPForm::CellById(int id) const {
  auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

} // namespace designer::model
