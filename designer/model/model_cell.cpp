/*
 * Gives the designer its view of grid cells over the runtime's records. A TRPCell finds the main
 * cell record of its position, or of the cell covering it; TRPData reads and edits that record's
 * data definition, and TRPlayout its packed flags, colours and font. Most getters answer with a
 * default when there is no record, while callers that need one go through EnsureMain, which
 * throws. Changes of kind go through SetKind, which creates or drops the definition, so the
 * definition has to be filled after it.
 */
#include "designer/model/model_cell.h"

#include <cstring>

#include "calc/compiler/formula_rewrite.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_grid_paint.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::model {

namespace {

// Text returns a reference, so the empty answer needs an object that outlives the call.
const std::string kEmpty;

// Charts and variable tables have no runtime kind here and are stored as blank; TRPCell keeps
// their designer kind beside the record.
std::uint8_t RuntimeKindOf(std::uint8_t kind) {
  switch (kind) {
  case ckDataCell:
    return taskmodel::ckData;
  case ckBias:
    return taskmodel::ckSlant;
  case ckPictureCell:
    return taskmodel::ckPicture;
  case ckChart:
  case ckVarTable:
    return taskmodel::ckBlank;
  default:
    return taskmodel::ckText;
  }
}

// A definition as the designer makes it new.
void InitNewDefinition(taskmodel::TDataCell &def) {
  def.DataType = taskmodel::dtNumeric;
  def.Len = 12;
  def.Dec = 2;
  def.AutoSum = true;
  def.autoGetPre = true;
  def.AllowNull = true;
  def.AllowKey = true;
  def.IsUnitAdjust = true;
  def.swoption = 2;
}

std::string Extra(const taskmodel::TDataCell &def, std::string taskmodel::TDataCellExtras::*field) {
  return def.Extras().*field;
}

} // namespace

// Zero is tested first because strchr would find it at the string's terminator. The answer 8 means
// no such letter, and DataKindLetterOf turns 8 back into a blank.
int DataKindIndex(char letter) {
  const char *at = letter != 0 ? std::strchr(DataKindLetters, letter) : nullptr;
  return at ? static_cast<int>(at - DataKindLetters) : 8;
}

char DataKindLetterOf(std::uint8_t type) {
  return type < 8 ? DataKindLetters[type] : ' ';
}

std::string CellKindText(std::uint8_t kind) {
  switch (kind) {
  case ckFixed:
    return "固定表元";
  case ckChart:
    return "统计图";
  case ckBias:
    return "斜线表元";
  case ckVarTable:
    return "变长表";
  case ckPictureCell:
    return "图象";
  default:
    return std::string();
  }
}

// --- TRPData ----------------------------------------------------------------

taskmodel::TDataCell *TRPData::Def() const {
  // The definition counts only while the record's kind is data. A covered position reaches the
  // definition of its covering cell, so an edit through it changes that cell.
  taskmodel::TMainCell *main = cell_.Main();
  return main && main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
}

char TRPData::DataKind() const {
  const taskmodel::TDataCell *def = Def();
  return def ? DataKindLetterOf(def->DataType) : ' ';
}

int TRPData::Size() const {
  return Def() ? Def()->Len : 0;
}
int TRPData::Dec() const {
  return Def() ? Def()->Dec : 0;
}
// The answer -1 stands for a cell without a definition, which the id comparisons elsewhere have to
// expect.
int TRPData::CellId() const {
  return Def() ? Def()->Id : -1;
}

// Either the flag or a formula text is enough, so clearing the formula alone does not end the
// calculated state while the flag is on.
bool TRPData::Calculated() const {
  const taskmodel::TDataCell *def = Def();
  return def && (cell_.CalcFlag || !def->FormulaZz.empty());
}

TExp TRPData::Formula() const {
  const taskmodel::TDataCell *def = Def();
  return def ? TExp{def->FormulaZz, def->FormulaHz} : TExp{};
}

TExp TRPData::DefaultValue() const {
  const taskmodel::TDataCell *def = Def();
  return def ? TExp{Extra(*def, &taskmodel::TDataCellExtras::DefaultValueZz),
                    Extra(*def, &taskmodel::TDataCellExtras::DefaultValueHz)}
             : TExp{};
}

TExp TRPData::CalcCondition() const {
  const taskmodel::TDataCell *def = Def();
  return def ? TExp{Extra(*def, &taskmodel::TDataCellExtras::CalcConditionzzexp),
                    Extra(*def, &taskmodel::TDataCellExtras::CalcConditionHz)}
             : TExp{};
}

void TRPData::SetFormula(const TExp &exp) {
  if (taskmodel::TDataCell *def = Def()) {
    def->FormulaZz = exp.zzexp;
    def->FormulaHz = exp.hzexp;
  }
}

void TRPData::SetDefaultValue(const TExp &exp) {
  if (taskmodel::TDataCell *def = Def()) {
    def->SetExtraText(&taskmodel::TDataCellExtras::DefaultValueZz, exp.zzexp);
    def->SetExtraText(&taskmodel::TDataCellExtras::DefaultValueHz, exp.hzexp);
  }
}

void TRPData::SetCalcCondition(const TExp &exp) {
  if (taskmodel::TDataCell *def = Def()) {
    def->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionzzexp, exp.zzexp);
    def->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionHz, exp.hzexp);
  }
}

// Switching the flag off also clears the calculation condition; switching it on leaves the
// condition alone.
void TRPData::SetIsCalc(bool on) {
  cell_.CalcFlag = on;
  if (!on)
    SetCalcCondition({});
}

// Returns the definition to the state of a fresh input cell: no formula, default value, condition,
// code link or enumeration. The id, field name and linked object are not touched here. With
// keepType the type, length and decimals stay; otherwise the task's numeric default replaces them,
// so a caller wanting another type must set it afterwards.
void TRPData::Reset(bool keepType) {
  taskmodel::TDataCell *def = Def();
  if (!def)
    return;
  if (def->Exts)
    def->EditExtras().Enums.Clear();
  if (!keepType)
    cell_.ApplyNumericDefaults(true);
  def->Havesprt = true;
  def->AllowNull = true;
  def->AllowKey = true;
  def->AutoSum = true;
  SetIsCalc(false);
  SetFormula({});
  SetDefaultValue({});
  def->CodeBound = false;
  def->EnumInput = false;
  def->IsMultiExp = false;
  def->CodeName.clear();
  if (def->Exts) {
    def->EditExtras().MultiExpZz.clear();
    def->EditExtras().MultiExpHz.clear();
  }
}

bool TRPData::AssignDefinition(const taskmodel::TDataCell &from) {
  taskmodel::TDataCell *def = Def();
  if (!def || def == &from)
    return false;
  // The runtime's copy takes the display and input settings; what is the
  // cell's own (id, code column, sub-tree text, leaf flag, floating
  // expression, range) stays as it was.
  const std::uint8_t codeIndex = def->CodeIndex;
  const bool onlyLeaf = def->OnlyAcceptLeaf;
  // Held as a copy, since Assign below may overwrite the definition's own text.
  const std::string subTree = def->Extras().SubTreeCode;
  const std::uint8_t logicIndex = def->LogicFormat;
  def->Assign(from);
  def->CodeIndex = codeIndex;
  def->OnlyAcceptLeaf = onlyLeaf;
  def->SetExtraText(&taskmodel::TDataCellExtras::SubTreeCode, subTree);
  def->LogicFormat = logicIndex;
  def->swoption = from.swoption;
  def->IsDateTime = from.IsDateTime;
  return true;
}

// Copies a whole definition from another cell, on top of what AssignDefinition takes. It returns
// false, with nothing changed, when either side has no definition or both share one.
bool TRPData::Assign(const TRPData &source) {
  const taskmodel::TDataCell *from = source.Def();
  if (!from || !AssignDefinition(*from))
    return false;
  // The designer copies the field name, the formulas and flags besides.
  taskmodel::TDataCell *def = Def();
  def->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, from->Extras().DBFieldName);
  SetDefaultValue(source.DefaultValue());
  SetFormula(source.Formula());
  SetCalcCondition(source.CalcCondition());
  // The flag is copied directly: SetIsCalc(false) would clear the condition set just above.
  cell_.CalcFlag = source.cell_.CalcFlag;
  def->IsMultiExp = from->IsMultiExp;
  def->EditExtras().MultiExpZz = from->Extras().MultiExpZz;
  def->EditExtras().MultiExpHz = from->Extras().MultiExpHz;
  // Word wrap sits in the layout flags but travels with the data; TRPlayout::Assign leaves it out
  // for that reason.
  cell_.SetWrap(source.cell_.IsWrap());
  return true;
}

std::string TRPData::TypeText() const {
  return TypeTextOf(DataKind(), Size(), Dec());
}

// For example 'N' with 12 and 2 gives "浮点数(12)(2)"; an unknown letter gives an empty text.
std::string TypeTextOf(char letter, int size, int dec) {
  switch (letter) {
  case 'I':
    return "整数(" + std::to_string(size) + ")";
  case 'N':
    return "浮点数(" + std::to_string(size) + ")(" + std::to_string(dec) + ")";
  case 'L':
    return "逻辑类型";
  case 'C':
    return "字符(" + std::to_string(size) + ")";
  case 'D':
    return "日期类型";
  case 'E':
    return "备注类型";
  case 'G':
    return "图象类型";
  case 'X':
    return "Ole文档";
  default:
    return std::string();
  }
}

// Text is default at length 24, the length SetDataKind gives it. 'N' is compared with the
// program's numeric default, not the task's. Dates, integers and logicals have no setting that is
// checked here.
bool TRPData::IsDefaultDef(char letter) const {
  switch (letter) {
  case 'C':
    return Size() == 24;
  case 'D':
  case 'I':
  case 'L':
    return true;
  case 'N': {
    const TNumericDefault def = ProgramNumericDefault();
    return DataKind() == 'N' && Size() == def.Size && Dec() == def.Dec;
  }
  default:
    return false;
  }
}

// --- TRPlayout --------------------------------------------------------------

namespace {

// Unpacks the flags into a separate layout, so a change takes effect only once StoreLayout packs
// it back. Without a record a fixed set of default flags is used.
taskmodel::TLayout LayoutOf(const TRPCell &cell) {
  const taskmodel::TMainCell *main = cell.Main();
  return taskmodel::TLayout(main ? main->Flags : 15);
}

// Without a record the change is dropped silently.
void StoreLayout(TRPCell &cell, const taskmodel::TLayout &layout) {
  if (taskmodel::TMainCell *main = cell.Main())
    main->Flags = layout.GetFlags();
}

} // namespace

// The designer's codes are 0 left, 1 centre and 2 right; in the setter an unknown value becomes
// left.
int TRPlayout::Horizontal() const {
  switch (LayoutOf(cell_).HAlign) {
  case taskmodel::TLayout::haCenter:
    return 1;
  case taskmodel::TLayout::haRight:
    return 2;
  default:
    return 0;
  }
}

void TRPlayout::SetHorizontal(int value) {
  taskmodel::TLayout layout = LayoutOf(cell_);
  layout.HAlign = value == 1   ? taskmodel::TLayout::haCenter
                  : value == 2 ? taskmodel::TLayout::haRight
                               : taskmodel::TLayout::haLeft;
  StoreLayout(cell_, layout);
}

// Vertical codes are 4 top, 5 centre and 6 bottom, apart from the horizontal 0 to 2; in the setter
// an unknown value becomes top.
int TRPlayout::Vertical() const {
  switch (LayoutOf(cell_).VAlign) {
  case taskmodel::TLayout::vaCenter:
    return 5;
  case taskmodel::TLayout::vaBottom:
    return 6;
  default:
    return 4;
  }
}

void TRPlayout::SetVertical(int value) {
  taskmodel::TLayout layout = LayoutOf(cell_);
  layout.VAlign = value == 5   ? taskmodel::TLayout::vaCenter
                  : value == 6 ? taskmodel::TLayout::vaBottom
                               : taskmodel::TLayout::vaTop;
  StoreLayout(cell_, layout);
}

// The code is 0 for horizontal text and 1 otherwise, the reverse of the stored flag.
int TRPlayout::TextAlign() const {
  return LayoutOf(cell_).HorizontalText ? 0 : 1;
}

void TRPlayout::SetTextAlign(int value) {
  taskmodel::TLayout layout = LayoutOf(cell_);
  layout.HorizontalText = value == 0;
  StoreLayout(cell_, layout);
}

std::int32_t TRPlayout::BkColor() const {
  return cell_.Main() ? cell_.Main()->BkColor : 0xFFFFFF;
}
void TRPlayout::SetBkColor(std::int32_t color) {
  if (cell_.Main())
    cell_.Main()->BkColor = color;
}
std::int32_t TRPlayout::PrintColor() const {
  return cell_.Main() ? cell_.Main()->PrintColor : 0xFFFFFF;
}
void TRPlayout::SetPrintColor(std::int32_t color) {
  if (cell_.Main())
    cell_.Main()->PrintColor = color;
}

// The caller gets a reference into the record to edit, so there is no default to fall back on and
// a missing record throws.
taskmodel::TCellFont &TRPlayout::Font() const {
  return cell_.EnsureMain().Font;
}

bool TRPlayout::Assign(const TRPlayout &source) {
  taskmodel::TMainCell *main = cell_.Main();
  const taskmodel::TMainCell *from = source.cell_.Main();
  // Two positions of one merged cell share a record, so there is nothing to copy between them.
  if (!main || !from || main == from)
    return false;
  main->BkColor = from->BkColor;
  main->PrintColor = from->PrintColor;
  main->Font = from->Font;
  // Word wrap is the definition's, not the layout's.
  taskmodel::TLayout layout(from->Flags);
  const taskmodel::TLayout own(main->Flags);
  // Wrapping and shrinking are a pair set together by SetWrap, so the target keeps both of its
  // own.
  layout.WordWrap = own.WordWrap;
  layout.ShrinkToFit = own.ShrinkToFit;
  main->Flags = layout.GetFlags();
  return true;
}

// --- TRPCell ----------------------------------------------------------------

TRPCell::TRPCell(TRPdatagrid &grid, taskmodel::TCell &position, int row, int col)
    : grid_(&grid), position_(&position), row_(row), col_(col) {}

TRPForm &TRPCell::Sheet() const {
  return grid_->Sheet();
}

// A covered position answers with the covering cell's record, which may be null. For a main
// position the existing record is returned directly, and MainCell is called only when there is
// none yet.
taskmodel::TMainCell *TRPCell::Main() const {
  if (!position_->IsMaincell())
    return position_->CoveringMainCell;
  // Reached several times for every cell a command writes: the record is
  // made once.
  if (taskmodel::TMainCell *own = position_->OwnMainCell.get())
    return own;
  return position_->MainCell();
}

taskmodel::TMainCell &TRPCell::EnsureMain() const {
  taskmodel::TMainCell *main = Main();
  if (!main)
    throw rtl::Exception(GridEdgesDamagedText + FullName());
  return *main;
}

// The designer's own kind comes first, because a chart or variable table is stored as blank and
// would otherwise read back as fixed. A position without a record counts as a data cell.
std::uint8_t TRPCell::Kind() const {
  if (designKind_ != 0)
    return designKind_;
  const taskmodel::TMainCell *main = Main();
  if (!main)
    return ckDataCell;
  switch (main->Kind) {
  case taskmodel::ckData:
    return ckDataCell;
  case taskmodel::ckSlant:
    return ckBias;
  case taskmodel::ckPicture:
    return ckPictureCell;
  default:
    return ckFixed;
  }
}

void TRPCell::SetKind(std::uint8_t kind) {
  taskmodel::TMainCell &main = EnsureMain();
  // Set anew on each change, so a former chart does not keep reporting itself as one.
  designKind_ = kind == ckChart || kind == ckVarTable ? kind : 0;
  const bool wasData = main.Kind == taskmodel::ckData;
  main.Kind = RuntimeKindOf(kind);
  if (main.Kind == taskmodel::ckData) {
    // A cell that already has a definition keeps it and its id; only a new definition gets the
    // starting values and the sheet's next id.
    if (!wasData || !main.Data) {
      InitNewDefinition(*main.DataCell());
      main.Data->Id = Sheet().NextCellId();
    }
  } else if (main.Data) {
    // The report must forget the definition while the pointer is still valid; the reset after it
    // destroys the object.
    position_->Report->ForgetDataCell(main.Data.get());
    main.Data.reset();
    CalcFlag = false;
  }
}

void TRPCell::SetEdges(std::uint8_t edges) {
  // Only the bits within edSingle are replaced; the position's other flags are kept, and foreign
  // bits in the argument are ignored.
  position_->Flags = static_cast<std::uint8_t>((position_->Flags & ~edSingle) | (edges & edSingle));
}

const std::string &TRPCell::Text() const {
  const taskmodel::TMainCell *main = Main();
  return main ? main->Text : kEmpty;
}

// The four line getters hand out the record's own border for editing, so on a covered position
// they reach the covering cell's border. They throw when there is no record.
taskmodel::TLineRecord &TRPCell::LeftLine() const {
  return EnsureMain().Borders[taskmodel::bdLeft];
}
taskmodel::TLineRecord &TRPCell::RightLine() const {
  return EnsureMain().Borders[taskmodel::bdRight];
}
taskmodel::TLineRecord &TRPCell::TopLine() const {
  return EnsureMain().Borders[taskmodel::bdTop];
}
taskmodel::TLineRecord &TRPCell::BottomLine() const {
  return EnsureMain().Borders[taskmodel::bdBottom];
}

std::string TRPCell::CellName() const {
  return CellNameOf(row_, col_);
}

std::string TRPCell::FullName() const {
  return Sheet().SheetCode() + "->" + CellName();
}

// The grid replaces the starting coordinates with those of the main cell, so a cell that is not
// merged can answer with itself.
TRPCell *TRPCell::MainCell() const {
  int mainRow = row_, mainCol = col_;
  grid_->MainCellOf(row_, col_, mainRow, mainCol);
  return grid_->Cell(mainRow, mainCol);
}

// Pictures ('G') and Ole documents ('X') are data cells but do not count as values.
bool TRPCell::IsValueCell() const {
  if (Kind() != ckDataCell)
    return false;
  const char letter = Data().DataKind();
  return letter != ' ' && std::strchr("CDEILN", letter) != nullptr;
}

char TRPCell::DefaultKindLetter() const {
  return Sheet().SheetKind() == skInfoTable ? 'C' : 'N';
}

bool TRPCell::IsWrap() const {
  return LayoutOf(*this).WordWrap;
}

// A cell is the parent task's when its id does not exceed the sheet's limit: with a limit of 40,
// id 40 is inherited and 41 is the task's own. Slant, chart and picture cells have no definition,
// so their id reads -1 and they fall under a limit of 0 or more.
bool TRPCell::IsParentTaskCell() const {
  const TRpProject *project = Sheet().Project();
  return IsMainCell() && Kind() != ckFixed && project && project->IsInherited() &&
         !Sheet().IsAnalysisTable() && Data().CellId() <= Sheet().InheritedCellIdLimit;
}

// The sheet must be a floating statistics sheet and the definition linked to one of the three
// floating indicator kinds; a data cell without a link does not qualify.
bool TRPCell::IsFloatIndicatorCell() const {
  if (Kind() != ckDataCell || Sheet().SheetKind() != skFloatStat)
    return false;
  const taskmodel::TDataCell *def = Data().Def();
  const taskmodel::TLinkObj *link = def ? def->LinkedObject.get() : nullptr;
  return link && (link->Kind == taskmodel::lkFloatZb || link->Kind == taskmodel::lkSubNodeFloatZb ||
                  link->Kind == taskmodel::lkSubCodeFloatZb);
}

std::int32_t TRPCell::DisplayBkColor(bool printing) const {
  const TRpProject *project = Sheet().Project();
  const taskmodel::TMainCell *main = Main();
  // The task option shows print colours on screen too, ahead of the scheme.
  if (printing || (project && project->Options().PrintColorState))
    return main ? main->PrintColor : 0xFFFFFF;
  // Fixed cells show the scheme's current colour, whatever colour their record holds.
  if (IsFixed())
    return Sheet().Scheme().FixedColor;
  return main ? main->BkColor : 0xFFFFFF;
}

// Builds a description such as "计算表元 浮点型[12,2]" for a calculated cell of 12 digits and 2 decimals.
// Inside an analysis area the condition and the indicator follow, without the cell ids in their
// formulas; an empty condition reads "无".
std::string TRPCell::DescribeKind() const {
  const std::uint8_t kind = Kind();
  if (kind != ckDataCell)
    return CellKindText(kind);
  const TRPData data = Data();
  std::string text;
  switch (data.DataKind()) {
  case 'C':
    text = "字符串[" + std::to_string(data.Size()) + "]";
    break;
  case 'D':
    text = "日期型";
    break;
  case 'E':
    text = "备注型";
    break;
  case 'G':
    text = "图象型";
    break;
  case 'I':
    text = "整型";
    break;
  case 'L':
    text = "逻辑型";
    break;
  case 'N':
    text = "浮点型[" + std::to_string(data.Size()) + "," + std::to_string(data.Dec()) + "]";
    break;
  default:
    break;
  }
  if (data.Calculated())
    text = "计算表元 " + text;
  if (const taskmodel::TFXQ *area = AnalysisArea()) {
    const std::string condition = calc::StripFormulaCellIds(FxqCondition(*this, *area));
    text += " 条件:" + (condition.empty() ? std::string("无") : condition) +
            " 指标:" + calc::StripFormulaCellIds(FxqIndicator(*this, *area));
  }
  return text;
}

void TRPCell::AssignNewId() {
  if (taskmodel::TDataCell *def = Data().Def())
    def->Id = Sheet().NextCellId();
}

// A cell that is fixed already gets just the new text and keeps its wrap and colour. Otherwise the
// formula and flags are cleared while the definition still exists, then SetKind drops it. The
// colour comes after SetKind because SetSchemeColor chooses by the new kind.
void TRPCell::MakeFixed(const std::string &text, bool adjustWrap) {
  if (!IsFixed()) {
    Data().Reset(false);
    SetKind(ckFixed);
    if (adjustWrap)
      SetWrap(true);
    SetSchemeColor(Sheet().Scheme().FixedColor);
  }
  EnsureMain().Text = text;
}

// Turns the cell into an empty input cell of the sheet's default type: text on an information
// table, numeric elsewhere. A data cell of that type keeps its length and decimals, and one of
// another type is reset through SetDataKind. Link, formula and cell text go in either case.
void TRPCell::MakeDataCell() {
  taskmodel::TMainCell &main = EnsureMain();
  if (main.Data)
    main.Data->LinkedObject.reset();
  if (Data().Calculated())
    Data().SetFormula({});
  Data().SetIsCalc(false);
  // Noted before the kind changes, as the steps below depend on what the cell was.
  const bool wasBias = Kind() == ckBias;
  if (wasBias)
    ClearBias();
  // A fixed cell becomes a data cell with an id of its own (SetKind gives
  // it); a bias cell's type is reset whatever it was.
  const bool wasData = Kind() == ckDataCell;
  const char letter = DefaultKindLetter();
  if (wasData && Data().DataKind() == letter) {
    Data().Reset(true);
  } else {
    SetKind(ckDataCell);
    // SetKind has just made a numeric definition. With 'N' wanted, SetDataKind would find the type
    // already right and skip the task's length, the colour and the wrap; type 8 matches no letter
    // and forces the full change.
    if (wasBias || !wasData)
      Data().Def()->DataType = 8; // no letter: the next step resets it
    SetDataKind(letter, true);
  }
  SetKind(ckDataCell);
  main.Text.clear();
}

// Gives the cell a type along with its length, colour and wrap. The letter '*' and unknown letters
// change nothing, and a data cell that already has the type keeps its settings. A cell of another
// kind becomes a data cell first, so that there is a definition to fill.
void TRPCell::SetDataKind(char letter, bool useTaskDefaults) {
  if (letter == '*')
    return;
  const int index = DataKindIndex(letter);
  if (index >= 8)
    return;
  const bool wasFixed = Kind() != ckDataCell;
  if (wasFixed)
    SetKind(ckDataCell);
  taskmodel::TDataCell &def = *Data().Def();
  if (wasFixed || letter != Data().DataKind()) {
    // Reset writes the task's numeric default into the type and length, so the wanted type has to
    // follow it. Types without a case below keep the length Reset left.
    Data().Reset(false);
    def.DataType = static_cast<std::uint8_t>(index);
    switch (letter) {
    case 'C':
      def.Len = 24;
      def.Dec = 0;
      break;
    case 'I':
    case 'L':
      def.Len = 8;
      def.Dec = 0;
      break;
    case 'N':
      if (useTaskDefaults) {
        // This also sets the type, so 'N' ends as whatever type the task's default names.
        ApplyNumericDefaults(true);
      } else {
        def.Len = 12;
        def.Dec = 2;
      }
      break;
    default:
      break;
    }
    const TColorScheme scheme = Sheet().Scheme();
    std::int32_t color = 0xFFFFFF;
    switch (letter) {
    case 'C':
      color = scheme.CharColor;
      break;
    case 'D':
      color = scheme.DateColor;
      break;
    case 'I':
    case 'N':
      color = scheme.NumberColor;
      break;
    case 'L':
      color = scheme.LogicalColor;
      break;
    default:
      break;
    }
    Layout().SetBkColor(color);
    SetWrap(false);
  }
}

// Takes the task's default, or the program's when that is asked for or the sheet has no task. A
// default with an unknown type letter is stored as numeric. The background follows the scheme's
// number colour.
void TRPCell::ApplyNumericDefaults(bool fromTask) {
  taskmodel::TDataCell *def = Data().Def();
  if (!def)
    return;
  const TRpProject *project = Sheet().Project();
  const TNumericDefault value =
      fromTask && project ? project->NumericDefault() : ProgramNumericDefault();
  const int index = DataKindIndex(value.Type);
  def->DataType = static_cast<std::uint8_t>(index < 8 ? index : taskmodel::dtNumeric);
  def->Len = value.Size;
  def->Dec = static_cast<std::uint8_t>(value.Dec);
  Layout().SetBkColor(Sheet().Scheme().NumberColor);
}

// Wrapping and shrinking to fit exclude each other, so the two flags are set as opposites.
void TRPCell::SetWrap(bool on) {
  taskmodel::TLayout layout = LayoutOf(*this);
  layout.WordWrap = on;
  layout.ShrinkToFit = !on;
  StoreLayout(*this, layout);
}

// The given colour is used only when the scheme's mode for this kind is 3. In other modes
// fixed-like cells take the fixed colour and data cells the colour of their type. A variable table
// falls in neither group and keeps its colour.
void TRPCell::SetSchemeColor(std::int32_t color) {
  const TColorScheme scheme = Sheet().Scheme();
  const std::uint8_t kind = Kind();
  if (kind == ckFixed || kind == ckChart || kind == ckBias || kind == ckPictureCell) {
    Layout().SetBkColor(scheme.FixedMode == 3 ? color : scheme.FixedColor);
  } else if (kind == ckDataCell) {
    if (scheme.DataMode == 3) {
      Layout().SetBkColor(color);
      return;
    }
    switch (Data().DataKind()) {
    case 'C':
      Layout().SetBkColor(scheme.CharColor);
      break;
    case 'D':
      Layout().SetBkColor(scheme.DateColor);
      break;
    case 'I':
    case 'N':
      Layout().SetBkColor(scheme.NumberColor);
      break;
    case 'L':
      Layout().SetBkColor(scheme.LogicalColor);
      break;
    default:
      Layout().SetBkColor(0xFFFFFF);
      break;
    }
  }
}

// Recolours the cell from the scheme without looking at its modes, unlike SetSchemeColor. Memo
// cells share the text colour here and picture data the fixed colour, where SetSchemeColor gives
// both white outside mode 3.
void TRPCell::ApplyScheme() {
  const TColorScheme scheme = Sheet().Scheme();
  const std::uint8_t kind = Kind();
  std::int32_t color = 0xFFFFFF;
  if (kind == ckFixed || kind == ckChart || kind == ckBias || kind == ckPictureCell) {
    color = scheme.FixedColor;
  } else {
    switch (Data().DataKind()) {
    case 'C':
    case 'E':
      color = scheme.CharColor;
      break;
    case 'D':
      color = scheme.DateColor;
      break;
    case 'G':
      color = scheme.FixedColor;
      break;
    case 'I':
    case 'N':
      color = scheme.NumberColor;
      break;
    case 'L':
      color = scheme.LogicalColor;
      break;
    default:
      break;
    }
  }
  Layout().SetBkColor(color);
  taskmodel::TMainCell &main = EnsureMain();
  // Only the colour of the borders and slant lines changes; their other settings stay.
  for (auto &line : main.Borders)
    line.Color = scheme.LineColor;
  for (auto &slant : main.SlantLines)
    slant.Line.Color = scheme.LineColor;
}

// Replaces the cell's slant lines and labels; with both lists empty the cell goes back to an input
// cell of the sheet's default type. The arguments must not be the cell's own lists, since those
// are cleared before the arguments are read.
void TRPCell::SetBias(int sheetKind, const std::vector<taskmodel::TBiasLabelInfo> &labels,
                      const std::vector<taskmodel::TSlantLine> &lines, double scale) {
  (void)scale; // label places are fractions of the cell, whatever the scale
  ClearBias();
  taskmodel::TMainCell &main = EnsureMain();
  if (labels.empty() && lines.empty()) {
    SetKind(ckDataCell);
    Data().Reset(false);
    SetDataKind(sheetKind == skInfoTable ? 'C' : 'N', true);
    main.Text.clear();
    return;
  }
  // This drops a data cell's definition, and its formula with it.
  SetKind(ckBias);
  main.SlantLines = lines;
  main.SlantLabels = labels;
  Layout().SetBkColor(Sheet().Scheme().FixedColor);
}

// The kind stays slanted here, so the caller has to set it afterwards.
void TRPCell::ClearBias() {
  taskmodel::TMainCell &main = EnsureMain();
  main.SlantLines.clear();
  main.SlantLabels.clear();
}

// On a covered position the covering cell is recorded, as that is where edits land; without a
// record there is nothing to save.
void TRPCell::RecordUndo() {
  if (taskmodel::TMainCell *main = Main())
    taskmodel::RecordUndoState(*main);
}

void TRPCell::RecordTextUndo() {
  if (taskmodel::TMainCell *main = Main())
    taskmodel::RecordUndoText(*main);
}

} // namespace designer::model
