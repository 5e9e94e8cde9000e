// TReport: one report of an open task as the model holds it: kind, names
// and flags, the grid of positions with their main and data cells, the
// head/tail cells, the grid geometry and the current record's state.
//
// Life cycle. The task makes every report through the report factory
// (ReportFactory below), which the formula side replaces at start-up with
// the calculating subclass; the report file reader fills the members,
// sizes the grid (SetGridSize) and calls AfterLoad, which binds every
// position to its row, column and covering main cell and builds the data
// cell lists. The report then follows the task's current unit and period.
//
// Concerns. The report keeps its life cycle, kind and names, the grid of
// positions and the data-cell lookups, and answers IDataCellReport; its
// head/tail cells are reached by Labels() (report_labels.h) and the
// grid's pixels by Geometry() (report_geometry.h). Both reckon with the
// report's own members, which the report file reads and writes.
//
// The report reaches its task only through IReportTask, so that the task
// model, the formula side and tests can stand behind it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report_geometry.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/reports/report_pictures.h"
#include "taskmodel/reports/report_style_sequence.h"
#include "taskmodel/text/print_option.h"

namespace taskmodel {

class TReport;
class TlinkInfor;
struct TVisibilityExps;

// Report kinds.
inline constexpr const char *RowKeyDefinitionErrorText = "变长表关键字定义错误!";

inline constexpr std::uint8_t rkFixed = 0;      // 基本表
inline constexpr std::uint8_t rkPlanar = 1;     // 变长表
inline constexpr std::uint8_t rkFormatCalc = 2; // 固定统计分析表
inline constexpr std::uint8_t rkList = 3;       // 清单列表
inline constexpr std::uint8_t rkHoriList = 4;   // 横向列表
inline constexpr std::uint8_t rkFloatCalc = 5;  // 浮动分析表
inline constexpr std::uint8_t rkView = 6;       // 视图表
inline constexpr std::uint8_t rkMultiDim = 7;   // 多维分析表
std::string ReportKindCaption(int kind);

inline constexpr const char *DataReportGroupName = "基本报表";
inline constexpr const char *AnalysisReportGroupName = "分析报表";
inline constexpr const char *DefaultTitleFontName = "楷体_GB2312";

// What a report needs of its task.
class IReportTask : public IDataCellReport {
public:
  // The task's own kind is irrelevant; reports answer their own.
  int ReportKind() const override { return -1; }
  virtual std::string UnitReportName() const = 0;
  // Bit 0: data reports are balancing; bit 1: reports without table.
  virtual int BalanceStateBits() const { return 0; }
  virtual std::string AuditDetailReportName() const { return std::string(); }
  // A report of the task by name (ASCII case ignored); nullptr when none.
  virtual TReport *ReportByName(std::string_view name) const = 0;
  // The unit-list report learns its unit-name data cell.
  virtual void SetUnitNameDataCell(TDataCell *cell) { (void)cell; }
  // A label's link got a new text: the sheet side moves it to the linked
  // table's first row (report_links.h).
  virtual void RefreshLink(TlinkInfor &link) { (void)link; }
  // The task option "auditTagPre" (report_audits.h).
  virtual std::string AuditTagPre() const { return std::string(); }
  // Accounting and monthly tasks read NULL in check formulas as 0.
  virtual bool IsAccountingMonthlyTask() const { return false; }
  // The task's row, column and cell conditions (report_cell_rules.h);
  // nullptr when it keeps none.
  virtual const TVisibilityExps *VisibilityConditions() const { return nullptr; }
  // 0 values, 1 query by example, 2 value-range search.
  virtual int InputMode() const { return 0; }
  // The type of the current unit ("9" a summary unit).
  virtual std::string CurrentBtype() const { return std::string(); }
  // Every report of the task: data reports first, then the others.
  virtual std::vector<TReport *> TaskReports() const { return {}; }
  // Whether the last selection on any of the task's reports was made in
  // range mode.
  virtual bool LastSelectionInRangeMode() const { return false; }
  virtual void SetLastSelectionInRangeMode(bool rangeMode) { (void)rangeMode; }
  // The task option "Adjuststr": what the report's adjust-data head cell
  // shows while the report is balanced.
  virtual std::string AdjustStr() const { return std::string(); }
  // The cells selected now span reports: sheets paint their selection in
  // the cross-report colour.
  virtual bool CrossReportSelection() const { return false; }
  // The sheets show the reports' rounding-balance roots in their colours.
  virtual bool HighlightsBalanceRoots() const { return false; }
  // A label's text with the task's macros expanded; `cellAbbq` is the
  // label's own "ABBQ" item (the period text an analysis stamped on it).
  virtual std::string ExpandLabelMacros(std::string_view text, std::string_view cellAbbq) {
    (void)cellAbbq;
    return std::string(text);
  }
};

// The sheet window that shows a report, as the report's rules reach it.
class IReportWindow {
public:
  virtual ~IReportWindow() = default;
  // Invalidates a rectangle of report pixels, erasing the background; the
  // window converts it to its device units.
  virtual void InvalidatePixelRect(const TRect &rect) = 0;
  // Paints what is invalid now.
  virtual void Update() {}
};

// Makes the report object of a task. The default makes a plain TReport;
// the formula side installs the calculating class at start-up.
using TReportFactory = std::function<std::unique_ptr<TReport>(IReportTask *task)>;

// The byte form of a data cell inside a main-cell record, owned by the
// report file's code, which installs it for the time of a read or write.
// Each thread has its own: reports are read on several threads at once.
struct TDataCellBlockIO {
  std::function<void(rtl::TStream &, TReport &, TDataCell &)> Write;
  std::function<void(rtl::TStream &, TReport &, TDataCell &)> Read;
};
void SetDataCellBlockIO(TDataCellBlockIO io);
// The form installed now (empty when none).
TDataCellBlockIO DataCellBlockIO();
void SetReportFactory(TReportFactory factory);
// One or two upper-case letters and one to four digits ("B3"): 0-based
// row and column; false otherwise.
bool ParseGridAddress(std::string_view text, int &row, int &col);
std::unique_ptr<TReport> CreateReport(IReportTask *task);

class TReport : public IDataCellReport {
public:
  explicit TReport(IReportTask *task);
  ~TReport() override;
  TReport(const TReport &) = delete;
  TReport &operator=(const TReport &) = delete;

  // --- What the calculating subclass overrides ------------------------------------
  void CellChanged(TDataCell &cell) override { (void)cell; }
  void DataCellEvent(TDataCell &cell) override { (void)cell; }
  virtual bool IsComputedCell(TDataCell &cell) {
    (void)cell;
    return true;
  }
  virtual bool MayCalculate(TDataCell &cell) {
    (void)cell;
    return true;
  }
  // Binds the grid and builds the cell lists; the file reader calls it last.
  virtual void AfterLoad();
  virtual void CalcDefaultValues(bool allCells) { (void)allCells; }
  // The data-cell block inside a main-cell record; the report file's
  // reader installs the block's form (DataCellBlockIO).
  void WriteDataCellBlock(rtl::TStream &stream, TDataCell &cell);
  void ReadDataCellBlock(rtl::TStream &stream, TDataCell &cell);

  // --- Kind ---------------------------------------------------------------------
  bool IsDataReport() const { return Kind <= rkPlanar; }
  bool IsAnalysisReport() const { return Kind >= rkFormatCalc; }
  bool IsPlanar() const { return Kind == rkPlanar || Kind == rkList; }
  bool HasNoTable() const { return Kind == rkFormatCalc || Kind == rkView; }
  bool IsUnitReportName() const;
  bool IsAuditDetailReport() const;
  std::string GroupName() const;
  // 1 the alias, 2 the caption, else the name; a blank result gives the
  // name.
  std::string TitleByMode(int mode) const;
  std::string DisplayTitle(bool withName) const;
  bool IsPlainFormatCalc() const { return Kind == rkFormatCalc && !IsTemporary && !LinkSource; }
  void SetTemporary(bool temporary) {
    IsTemporary = temporary;
    AltAnalyseObj = temporary;
  }

  // --- Grid -----------------------------------------------------------------------
  // Makes a fresh grid of single-position blocks (flags 15) with the given
  // sizes; every row and column gets the default size.
  void SetGridSize(int rows, int cols, int rowHeight = 24, int colWidth = 72);
  // Inline: the grid's walks ask for every position.
  TCell *CellAt(int row, int col) const {
    if (row < 0 || col < 0 || row >= RowCount || col >= ColCount ||
        static_cast<std::size_t>(row) >= Positions.size() ||
        static_cast<std::size_t>(col) >= Positions[row].size())
      return nullptr;
    return Positions[row][col].get();
  }
  bool IsMainCellAt(int row, int col) const;
  TMainCell *CoveringMainCellAt(int row, int col) const;
  // "[REPORT->]CELL": a head/tail cell name or a grid address.
  TCell *CellByRef(std::string_view ref) const;
  TReport *SiblingReport(std::string_view name) const;
  // The block of the main position at (row, col): first row and first
  // column after it.
  void BlockEnd(int row, int col, int &endRow, int &endCol) const;

  // --- Data cells -------------------------------------------------------------------
  TDataCell *DataCellByRef(std::string_view ref) const;
  TDataCell *DataCellByField(std::string_view field) const;
  TDataCell *DataCellByTitle(std::string_view title) const;
  std::string CellValueText(std::string_view ref) const;
  int CellIdOf(std::string_view ref) const;
  std::string CellNameById(std::string_view id) const;
  int MaxCellNumber() const;
  int DataRowIndex() const;
  bool HasPlanarSumRow() const;
  // The first data cell that must not be empty and is; false when none. A
  // document cell's value lies in its loaded document, which the sheet
  // keeps: it counts as empty when `isEmptyDocument` says so, and is passed
  // over without one.
  // The cells of a variable-length table's row key in key order: the code
  // cell, then the main-index cells. Raises RowKeyDefinitionErrorText when
  // a name of the definition is no data cell of the report.
  std::vector<TDataCell *> RowKeyCells() const;
  bool MissingValue(std::string &cellName, std::string &detailName,
                    const std::function<bool(TDataCell &)> &isEmptyDocument = nullptr) const;
  void RecalcDisplay();
  // Drops a data cell that is being freed from the cell lists.
  void ForgetDataCell(TDataCell *cell);
  // The digest of the report's data structure (report_structure_hash.cpp).
  std::string StructureHash() const;

  // --- Head/tail cells and geometry ------------------------------------------------
  TReportLabels &Labels() { return labels_; }
  const TReportLabels &Labels() const { return labels_; }
  TReportGeometry &Geometry() { return geometry_; }
  const TReportGeometry &Geometry() const { return geometry_; }

  // --- IDataCellReport ----------------------------------------------------------------
  int ReportKind() const override { return Kind; }
  bool IsUnitReport() const override { return IsUnitReportName(); }
  bool IsBalancing() const override;
  bool HasSubtotalRows() const override { return D2SubHJ; }
  bool IsQueryInputMode() const override { return Task && Task->IsQueryInputMode(); }
  bool BalanceStateOn() const override { return Task && Task->BalanceStateOn(); }
  int ReservedDec() const override { return Task ? Task->ReservedDec() : 0; }
  std::string DataSetName() const override;
  std::string CurrentBbq() const override;
  std::string UnitNameCell() const override;
  std::string DataPageCellName() const override;
  const ICellCodeGroup *CodeGroup(std::string_view name) const override;
  const ICellCodeGroup *KeyCodeGroup() const override;
  void ValuesChanged() override;
  void NotifyCellModified(TDataCell &cell) override;
  void RepaintDependents(TDataCell &cell) override;
  std::string CompileFormula(std::string_view caption, std::string_view source) override;
  std::string EvaluateFormula(std::string_view compiled) override;
  bool CompilesAsCondition(std::string_view condition) override;

  // --- Members (names of the system) ---------------------------------------------------
  IReportTask *Task;
  std::string Name;
  std::string DetailName;
  std::string Alias;
  std::uint8_t Kind = rkFixed;
  bool RecordChanged = false;
  bool RecordPending = false;
  bool ValuesDirty = false;
  bool DependentsDirty = false;
  bool DefinitionChanged = false;
  bool IsTemporary = false;
  bool AltAnalyseObj = false;
  bool IsVisible = true;
  // The visible byte was read as 3: the design program must keep the
  // list's database structure (it then stores the byte as 1; the runtime
  // keeps the 3).
  bool KeepListStructure = false;
  bool NeedAdjust = true;
  bool NeedSubmit = false;
  bool NeedHandRound = false;
  bool SortByKeyCell = false;
  bool DesignFlag = false;
  bool PrintZero = false;
  bool IsAutoSum = false;
  bool hzneedxiaoji = false;
  bool LabelsButtonFace = true;
  bool useColorPlanColor = false;
  bool ColorRow = false;
  bool D2SubHJ = false;
  bool SortDisplay = false;
  std::uint8_t D2GatherType = 0;
  std::uint8_t DataColorMode = 0;
  std::uint8_t LabelColorMode = 0;
  std::string AuxKeyCells;
  std::string MainKeyCells;
  std::string D2HZCodeCellName;
  std::string AnalysisId;
  std::string Groupname = AnalysisReportGroupName;
  std::string CalcOrder;
  std::string RelationshipRps;
  std::string dispcondition;
  std::string DispConditionRefs;
  std::string DesignRef;
  std::string ExtraText;
  // How the file closed the dependent reports: with a tab before
  // ExtraText, and with the list repeated as a last text (the design
  // program's form). A file keeps its form.
  bool DependentsTab = true;
  bool DependentsRepeated = false;
  std::string AdjustDatahead;
  std::string InitData;
  std::string auditTagPreSet;
  std::string auditHash;
  // Check formulas (report_audits.h): item 0 is the built-in check.
  TAuditItemList AuditItems;
  TAuditItemList AuditItemsExpanded;
  bool AuditPrepared = false;
  std::int32_t MaxCellUniqueId = 0;
  std::int32_t MaxCellId = -1;
  std::int32_t Planar_DataRowHeight = 30;
  std::int32_t SavedDataRowHeight = 0;
  std::int32_t FirstDataRow = -1;
  std::int32_t viewRate = 5;
  std::int32_t Color = 0xFFFFFF;
  std::array<std::int32_t, 9> ColorPlan{0xFFFF80,
                                        0xFFFF80,
                                        0x99FF80,
                                        0xFFFFFF,
                                        0xE4FFBF,
                                        0xFFFFFF,
                                        static_cast<std::int32_t>(0x8000000F),
                                        0xFFFFFF,
                                        static_cast<std::int32_t>(0x8000000F)};
  TExp PlanarGatherFilter;
  TExp RowDisplayexp;
  bool AutoAddCode = false;
  bool AutoCopyPrior = false;
  std::uint8_t CodeDispMode = 0;
  std::int32_t CodeDispLevel = 0;
  std::uint8_t AddUserMode = 0;
  std::int32_t AddUserLevel = 0;
  // The kind code the file stored: codes 3 and 4 both read as kind 0 and
  // are written back as read (-1: none read).
  int StoredKindCode = -1;
  // Stored audit lines, every item but the built-in first one, as the file
  // had them; AuditItems are built from them on loading. AuditLinesAsBuilt
  // are the lines those items gave then: while the items still give them,
  // saving writes the stored lines back unchanged (a rebuilt line may gain
  // a generated tag or spell TRUE as true).
  rtl::TStringList AuditLines;
  rtl::TStringList AuditLinesAsBuilt;
  std::unique_ptr<TanalyseObj> AnalyseObj;
  std::vector<TRPpicture> Pictures;
  TFxqList AnalysisAreas;
  // Named texts (name, value) that a text definition carried; only the
  // text definition keeps them.
  std::vector<std::pair<std::string, std::string>> NamedTexts;
  TPrintOption PrintOption;
  rtl::TStringList FontNames;
  rtl::TStringList ExtProps;
  rtl::TStringList Specialcodelist;
  rtl::TStringList BalanceRoots;
  rtl::TStringList DelayBalanceRoots;
  std::string AddProps;
  TCellRange Selection;
  std::int32_t FixCols = 0;
  std::int32_t FixRows = 0;
  bool IsTempIndicator = false;
  // A same-unit comparison report: its table lies in the task's
  // "tempsamebbh" folder.
  bool IsSameUnit = false;
  // The indicator pivot's report: its linked cells stay editable.
  bool IsPivotReport = false;
  // The sheet window showing the report; not owned, may be null.
  IReportWindow *Window = nullptr;
  // The sheet window's hook, called after the selection changed.
  std::function<void(TReport &, const TCellRange &)> OnSelect;
  // Full names of the cells whose style dependents are being repainted.
  std::vector<std::string> RepaintGuard;
  // Background, font colour, hidden and hidden-text sequences, read from
  // the extended properties.
  std::array<TStyleExpSequence, StyleSequenceKeys.size()> StyleSequences;

  // Grid.
  std::uint16_t RowCount = 0;
  std::uint16_t ColCount = 0;
  std::vector<std::int32_t> RowHeights;
  std::vector<std::int32_t> ColWidths;
  std::int32_t GridOriginX = 0;
  std::int32_t GridOriginY = 0;
  float ZoomX = 1.0f;
  float ZoomY = 1.0f;
  // "T" at index i + 1 hides row (column) i.
  std::vector<std::string> RowHidden;
  std::vector<std::string> ColHidden;
  std::vector<std::vector<std::unique_ptr<TCell>>> Positions; // [row][col]
  std::vector<std::unique_ptr<THeadCell>> HeadCells;

  // Built by AfterLoad.
  std::vector<TDataCell *> DataCells;
  std::vector<TDataCell *> FormulaCells;
  std::vector<TDataCell *> KeyCells;
  std::vector<TDataCell *> MainKeyCellList;
  std::vector<TLinkObj *> LinkedObjects;
  TMainCell *KeyCodeCell = nullptr;
  std::vector<std::string> KeyCellNames;
  TReport *LinkSource = nullptr;
  TReport *LinkTarget = nullptr;
  // Called around each main cell's record while the file is written.
  std::function<void(TMainCell &)> BeforeCellWrite;
  std::function<void(TMainCell &)> AfterCellWrite;

  // Where the report's positions, main cells and data cells are made
  // (report_cell_store.h).
  TCellStore *CellStore() const { return cellStore_; }

private:
  void CollectDataCells(const std::string &names, std::vector<TDataCell *> &cells) const;

  TCellStore *cellStore_;
  TReportLabels labels_{*this};
  TReportGeometry geometry_{*this};
};

} // namespace taskmodel
