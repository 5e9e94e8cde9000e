// The task context: the state of one open task around its current unit and
// period, and the services built on it (current record keys and periods,
// system macros of label texts and formulas, unit-record flag characters,
// suspect and new units, marks, returned-data cells, tax-survey data sets,
// query by example, titles of selective sums). The task owns exactly one.
//
// What used to be process-wide switches of the formula engine (whether
// values live in the sheet's cells, whether errors are shown, ...) are
// members here; every temporary change goes through a TScopedValue guard
// that puts the old value back on every way out.
//
// Most services read or write the current record of the unit table (the
// table of the unit-list report, keys BBQ + USERID + BTYPE). Walks over it
// restore its tag and record afterwards. Services do nothing when the task
// has no unit-list report or it has no table, and leave records alone that
// lack the named fields.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/context/task_context_model.h"
#include "taskmodel/context/task_context_qbe.h"

namespace taskmodel {

// Sets a variable for a scope and restores its old value on every way out.
template <class T> class [[nodiscard]] TScopedValue {
public:
  TScopedValue(T &target, T value) : target_(target), saved_(std::move(target)) {
    target_ = std::move(value);
  }
  ~TScopedValue() { target_ = std::move(saved_); }
  TScopedValue(const TScopedValue &) = delete;
  TScopedValue &operator=(const TScopedValue &) = delete;

private:
  T &target_;
  T saved_;
};

// Period, unit, parent unit and record type of a return.
struct TCurrentKey {
  std::string Bbq;
  std::string UnitId;
  std::string Upid;
  std::string Btype;
  bool operator==(const TCurrentKey &) const = default;
};

// The system macros of formulas and texts; indicator and cell names may
// not take them.
inline constexpr std::array<const char *, 13> ReservedNames = {
    "YEAR", "HALFYEAR", "JIDU",   "MONTH", "HALFMONTH", "XUN", "WEEK",
    "DAY",  "USERNAME", "USERID", "5DAY",  "ABBQ",      "BBQ"};

// Key fields of report tables.
inline constexpr const char *BbqField = "BBQ";
inline constexpr const char *UnitIdField = "USERID";
inline constexpr const char *UpidField = "UPID";
inline constexpr const char *BtypeField = "BTYPE";
inline constexpr const char *OptionField = "OPTION";
inline constexpr const char *UnitNameField = "USERNAME";
inline constexpr const char *TotalRowField = "ISHJ";
inline constexpr const char *MainIndexTag = "MainIndex";
// Period code cut or blank-padded to 8, unit code to the width, record
// type to 1: the "MainIndex" key of one unit's record.
std::string MakeUnitKey(std::string_view bbq, std::string_view unitId, std::string_view btype,
                        int unitCodeWidth);
// The same into `key`, which keeps its room (a batch makes one per return).
void AssignUnitKey(std::string &key, std::string_view bbq, std::string_view unitId,
                   std::string_view btype, int unitCodeWidth);
// Whether MakeUnitKey(bbq, unitId, btype, unitCodeWidth) is key, made
// without a new text (a walk asks this of every record).
bool IsUnitKey(std::string_view key, std::string_view bbq, std::string_view unitId,
               std::string_view btype, int unitCodeWidth);
// The report of audit notes the task keeps for itself (never in the task
// file, the index or a save).
inline constexpr const char *AuditNoteReportName = "AUDITNOTE_SYS";

// The system.cfg key holding the title of the unit list's tax-office flags
// cell (TTaskContext::TaxOfficeCell), and the title without it.
inline constexpr const char *TaxOfficeCellTitleKey = "GD_CODENAME";
inline constexpr const char *DefaultTaxOfficeCellTitle = "监控属性";

// Tax-type tags: entry 0 no tag, 1 national tax, 2 local tax, 3 the third
// kind (foreign affairs); the registration editor stores them as the
// task's tax-office kind. Every place that stores or compares a tax-type tag uses these.
inline constexpr const char *TaxTypeTags[4] = {"", "{021B6CB9-912C-4824-AE66-62D29331F28F}",
                                               "{E570D484-67C7-440B-9A76-48E150F6C74E}",
                                               "{CC6C772B-646D-4271-8475-CB526A070978}"};

// The data sets of the tax offices, in the order of the tax kinds 1 to 3.
inline constexpr const char *TaxOfficeSetNames[3] = {"国税", "地税", "外税"};
// One of them (ASCII case ignored).
bool IsTaxOfficeSetName(std::string_view set);

// The formula query used under the name "CHECKQBE".
struct TCheckQbe {
  std::string Caption;
  std::string Formula;
  std::uint8_t JoinByte = 1;
  // Set: totals records (record type 9) may match too.
  std::uint8_t WidenToTotals = 0;
};

// The audit flags in the first and second character of the current unit
// record's OPTION field ("1" passed / no reasonableness failure); the
// caller posts. Nothing without the field.
void WriteUnitFirstFlag(IUnitTable &table, bool on);
void WriteUnitSecondFlag(IUnitTable &table, bool on);
// Both at once, each when given, with one reading and one writing of the
// field: what the two above give one after the other. False, writing
// nothing, when the field says so already (or is absent).
bool WriteUnitFlags(IUnitTable &table, std::optional<bool> first, std::optional<bool> second);
// The field says so already (or is absent): WriteUnitFlags would write
// nothing.
bool UnitFlagsHold(const IUnitTable &table, std::optional<bool> first, std::optional<bool> second);

// The rows a query tests of one unit record in a variable-length report's
// table (`key` as MakeRecordKey builds it): the records of the key in
// "MainIndex" order up to the first total row, those with a record type.
// The table's tag and record are kept.
std::vector<long> UnitRowRecords(IUnitTable &table, std::string_view key);

class TTaskContext {
public:
  explicit TTaskContext(ITaskContextHost &host, IContextFormulaEngine *engine = nullptr);
  TTaskContext(const TTaskContext &) = delete;
  TTaskContext &operator=(const TTaskContext &) = delete;

  void SetFormulaEngine(IContextFormulaEngine *engine) { engine_ = engine; }
  IContextFormulaEngine *FormulaEngine() const { return engine_; }

  // --- Switches -------------------------------------------------------------
  // Sheet evaluation mode: set, the current unit is the task's (the sheet's
  // in-memory state) and formulas read values from the cells; clear, the
  // current record of the unit table. Walks over records clear it for their
  // run through WithValuesInCells(false).
  bool ValuesInCells = false;
  // The evaluator reads cell values from the cells in memory rather than
  // from the report tables (printing, preview).
  bool CellValuesFromMemory = false;
  // The evaluator reads values through the cells rather than by seeking.
  bool CellAccess = false;
  // Formula analysis shows its messages.
  bool ReportFormulaErrors = true;
  // Numeric cell references read the cells' current texts.
  bool UseCellTexts = false;
  // 0 values, 1 query by example, 2 value-range search.
  std::uint8_t InputMode = 0;
  // The workbook shows a selective-sum result.
  bool SelectiveSumMode = false;
  // Non-zero while rounding-balance results are shown.
  std::uint8_t BalanceState = 0;
  // Formulas read the balanced (adjusted) values of numeric cells; audits
  // and print preview turn it on in balancing mode.
  bool AdjustedValueView = false;
  // BBQ and T read the period of the calculated report's own table record
  // instead of the current key's.
  bool OwnTablePeriod = false;

  TScopedValue<bool> WithValuesInCells(bool on) { return {ValuesInCells, on}; }
  TScopedValue<bool> WithCellValuesFromMemory(bool on) { return {CellValuesFromMemory, on}; }
  TScopedValue<bool> WithCellAccess(bool on) { return {CellAccess, on}; }
  TScopedValue<bool> WithFormulaErrors(bool on) { return {ReportFormulaErrors, on}; }
  TScopedValue<bool> WithCellTexts(bool on) { return {UseCellTexts, on}; }
  TScopedValue<bool> WithAdjustedValueView(bool on) { return {AdjustedValueView, on}; }
  TScopedValue<bool> WithOwnTablePeriod(bool on) { return {OwnTablePeriod, on}; }
  bool IsQueryInputMode() const { return InputMode == 1 || InputMode == 2; }

  // --- Current record and periods ------------------------------------------
  std::string CurrentBbq;
  std::string CurrentUnitId;
  std::string CurrentUpid;
  std::string CurrentBtype;
  // The task's period codes, in ascending order.
  rtl::TStringList &BbqList() const { return host_.BbqList(); }

  TCurrentKey CurrentKey() const { return {CurrentBbq, CurrentUnitId, CurrentUpid, CurrentBtype}; }
  // The key formulas read: the task's in sheet mode, else the unit table's
  // current record (empty without one).
  TCurrentKey EffectiveKey() const;
  void LoadCurrentKeys();
  // A different code (exact comparison) is stored as given and the suspect
  // and new-unit lists are rebuilt for it.
  void SetBbq(const std::string &bbq);
  // Fills the period list with the codes found in the unit table; without
  // any, the task's perfect period when valid, else the kind's default.
  void LoadBbqListFromUnitTable();
  std::string BbqCaption(std::string_view code) const;
  bool LoadPriorPeriodUnitRecord();
  // Record numbers of the unit table whose main index key begins with the
  // prefix.
  std::vector<long> FindUnitRecords(std::string_view prefix);
  // BBQ (8) + unit code padded to the unit-code width + BTYPE.
  std::string MakeRecordKey(std::string_view bbq, std::string_view unitId,
                            std::string_view btype) const;
  IContextDataCell *UnitNameDataCell() const;
  std::string CurrentUnitName() const;
  // Cut to the cell's width, then the checked cell input.
  void SetCurrentUnitName(const std::string &text);

  // --- OPTION flag characters of the unit record ----------------------------
  bool IsUnitFirstFlagSet() const;
  void SetUnitFirstFlag(bool on);
  bool IsUnitFirstFlagSetIfActive() const;
  void SetUnitFirstFlagIfActive(bool on);
  // Set when the trimmed field is shorter than 2 characters.
  bool IsUnitSecondFlagSet() const;
  void SetUnitSecondFlag(bool on);
  bool IsUnitSecondFlagSetIfActive() const;
  void SetUnitSecondFlagIfActive(bool on);

  // --- System macros and references -----------------------------------------
  // `cellAbbq` is the ABBQ item of the macro text of the cell being shown.
  std::string ResolveReference(IContextReport &report, std::string_view cellAbbq,
                               std::string_view name);
  std::string ResolveUnitReportReference(std::string_view cellAbbq, std::string_view name);
  std::string SystemMacroValue(std::string_view cellAbbq, std::string_view token) const;
  // A label's text as the sheet shows it: in selective-totals state (or in
  // the selective-totals data set) "%t1%年%t2%月" gives the totals' period
  // title, then every "%name%" its reference's value through the unit-list
  // report. A name that resolves to nothing known stays as written; a "%"
  // without a partner ends the expansion.
  std::string ExpandLabelMacros(std::string_view text, std::string_view cellAbbq);

  // --- Suspect units --------------------------------------------------------
  std::string SuspectField;
  rtl::TStringList SuspectUnits;
  std::function<void(TTaskContext &, bool)> OnSuspectChanged;
  std::string SuspectFieldName();
  void RebuildSuspectUnits();
  bool IsSuspectUnit(std::string_view unitId) const;
  bool IsCurrentUnitSuspect() const { return IsSuspectUnit(CurrentUnitId); }
  // On the unit table's current record; `field` empty: SuspectFieldName.
  void SetSuspect(bool on, const std::string &field = {});
  void SetSuspectForRecords(bool on, const std::vector<long> &records);

  // --- Marks ----------------------------------------------------------------
  // Captions from the program's mark configuration.
  std::string BiMarkCaption = "是否参与BI分析";
  std::string ModifiedMarkCaption = "是否修改过";
  // "\x01": not looked up yet; empty: none.
  std::string BiMarkField = "\x01";
  std::string ModifiedMarkField = "\x01";
  std::function<void(TTaskContext &, int)> OnBiMarkChanged;
  std::string BiMarkFieldName();
  std::string ModifiedMarkFieldName();
  void SetBiMark(int value);
  void SetModifiedMark(int value);
  void SetBiMarkForRecords(int value, const std::vector<long> &records);
  void SetModifiedMarkForRecords(int value, const std::vector<long> &records);
  bool IsBiMarkSet();
  bool IsModifiedMarkSet();
  // Sets every named field the report's table has on its current record and
  // posts once; the lists have equal length.
  void SetRecordFields(IContextReport &report, const std::vector<std::string> &names,
                       const std::vector<std::string> &values);
  void SetRecordFieldsForRecords(const std::vector<long> &records, IContextReport &report,
                                 const std::vector<std::string> &names,
                                 const std::vector<std::string> &values);

  // --- Returned data --------------------------------------------------------
  std::string BackUserField;
  std::string BackUpdateField;
  void LoadReturnedDataFields();
  std::string ReturnedUserCondition() const;
  std::string ReturnedDataCondition() const;
  bool HasReturnedUserCell() const { return !BackUserField.empty(); }
  bool HasReturnedUpdateCell() const { return !BackUpdateField.empty(); }
  bool ReadReturnedData(std::string_view unitId, std::string &user, std::string &flag);
  void ClearReturnedData();
  void ClearReturnedDataOfRecords(const std::vector<long> &records);
  static std::string ReturnedNoteField() { return "BACKNOTE"; }

  // --- New units ------------------------------------------------------------
  rtl::TStringList NewUnitIds;
  void RebuildNewUnitIds();
  bool IsNewUnit(std::string_view unitId) const;

  // --- Tax-survey tasks and tax offices -------------------------------------
  // The unit-list report's cell flagging the tax-office data sets, found
  // by its title when the task opens (TaxOfficeCellTitleKey).
  IContextDataCell *TaxOfficeCell = nullptr;
  bool IsSdmsTask() const;
  bool IsSdmfTask() const;
  bool IsRegionalTask() const;
  bool IsSddqTask() const;
  bool IsTjTask() const;
  bool IsAccountingMonthlyTask() const;
  int TaxKind() const;
  bool IsSdmsTopUnit() const;
  bool TaxOfficeSetsApply() const;
  bool IsSameUnitDataSet() const;
  void DeriveTaxTypeTag();
  std::string TaxOfficeFlags();
  std::string TaxOfficeFlagsOfRecord(const IUnitTable &table) const;
  void SetTaxOfficeFlagsOfRecord(IUnitTable &table, std::string_view text);
  std::string FormatTaxOfficeValue(const std::string &value) const;

  // --- Query by example -----------------------------------------------------
  TCheckQbe CheckQbe;
  TQBECollections QbeItems;
  void BuildQbeFromCells(TQBECollections &collection);
  void SetQueryText(IContextReport &report, const std::string &text);
  void BuildCheckQbeCells();
  void ClearQbe() { QbeItems.Clear(); }
  bool MatchesQbe(const TQBECollections &collection);
  // One item on the unit table's current record.
  bool QbeItemMatches(const TQBEItem &item);
  static bool HasKindFromOneToFive(std::string_view list);
  static bool IsZeroText(std::string_view text) { return text == "0"; }

  // --- Selective sums -------------------------------------------------------
  std::string SelectiveSumTitle() const;
  void SetSelectiveSumTitle(std::string_view bbq, std::string_view unitId);
  void SetSelectiveSumPeriods(int i, int j);
  bool IsSelectiveSumView() const;

private:
  IContextReport *UnitReport() const { return host_.UnitReport(); }
  IUnitTable *UnitTable() const;
  // The field of a data cell of the unit-list report found by type letter
  // and title; empty when there is none.
  std::string UnitReportFieldByTitle(char typeLetter, std::string_view title) const;
  void SetOptionFlag(int position, bool on);
  void WriteMarkField(const std::string &field, int value);
  template <class F> void ForEachRecord(const std::vector<long> &records, F &&f);
  template <class F> void ForEachRecordOfBbq(F &&f);
  int CountUnitRows(IContextReport &report);

  ITaskContextHost &host_;
  IContextFormulaEngine *engine_;
};

} // namespace taskmodel
