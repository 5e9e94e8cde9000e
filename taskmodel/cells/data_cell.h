// TDataCell: the data definition of one value cell of a report (type,
// width, decimals, formulas, input rules, display format, value range) and
// the cell's value for the report's current unit and period.
//
// A data cell belongs to a main cell (IDataCellOwner), which gives it its
// name and property text and, through its report (IDataCellReport), the
// state of the report and the task. Neither is owned. Everything that needs
// the formula engine (evaluating a range or condition, compiling an item
// formula) goes through the report, which answers neutrally while no
// engine is attached.
//
// Values. `ValueText` is the stored value; `DisplayedText` what the sheet
// shows. The single bytes 3 (evaluation error) and 2 (out of range) are
// marks, never values: storing one empties `ValueText` and shows "#Err" or
// "#越界". Typed input is first normalised by ParseInput (number rounding,
// logical words, separated dates, code translation, width cuts), checked by
// IsValidValue and stored by SetInput; invalid input raises with the user's
// message and leaves the value as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/name_value_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/cells/report_cell_store.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

class TDataCell;

// Type codes of data cells; the letter is the cell's xBase field type.
inline constexpr std::uint8_t dtInteger = 0;  // I
inline constexpr std::uint8_t dtNumeric = 1;  // N
inline constexpr std::uint8_t dtLogical = 2;  // L, stored "T" or "F"
inline constexpr std::uint8_t dtChar = 3;     // C
inline constexpr std::uint8_t dtDate = 4;     // D, stored "YYYYMMDD"
inline constexpr std::uint8_t dtMemo = 5;     // M
inline constexpr std::uint8_t dtGraphic = 6;  // G, no value in the table
inline constexpr std::uint8_t dtDocument = 7; // X, an embedded document kept in a memo field
inline constexpr int DataTypeCount = 8;
char DataTypeLetter(std::uint8_t type);
// The true and false words of a logical display form (LogicFormat; an
// unknown form gives the first).
void LogicalWords(int index, std::string &trueWord, std::string &falseWord);
// "整型" ...; empty for the document type and unknown codes.
std::string DataTypeCaption(std::uint8_t type);

// Value marks: single bytes that stand for a value the evaluator could not
// give.
inline constexpr char EvalErrorMark = '\x03';
inline constexpr char OutOfRangeMark = '\x02';
inline constexpr const char *EvalErrorText = "#Err";
inline constexpr const char *OutOfRangeText = "#越界";

inline constexpr const char *InvalidCodeText = "填写的代码不存在代码组中，请核实后重新填写!";
inline constexpr const char *ValueTooLongText = "表元值超过预设的数据长度！";
inline constexpr const char *InvalidNumberText = "无效的表元值：可能数据小数位数不正确!";
inline constexpr const char *InvalidValueText = "无效的表元值！";
inline constexpr const char *InvalidQueryText = "查询条件不合法！";
inline constexpr const char *DataPageText = "数据表页";
inline constexpr const char *MultiExpCaption = "枚举项公式";
// The data set whose numeric cells show balanced values.
inline constexpr const char *BalancedDataSetName = "Main_PH";

// Input modes of character and logical cells.
inline constexpr std::uint8_t imDropDown = 0;      // "下拉框输入"
inline constexpr std::uint8_t imCheckBoxes = 1;    // "多选框输入"
inline constexpr std::uint8_t imRadioButtons = 2;  // "单选框输入"
inline constexpr std::uint8_t imDropDownCheck = 3; // "下拉多选框"
inline constexpr const char *InputModeNames[] = {"下拉框输入", "多选框输入", "单选框输入",
                                                 "下拉多选框"};
// The index of a mode name, else the text read as a number, else 0.
int InputModeIndex(std::string_view text);

struct TCellEditInfo {
  std::uint8_t InputMode = imDropDown;
  std::vector<std::uint8_t> ButtonArrange;
  bool OnlyShowChecked = false;

  // CR LF name=value lines "input.mode", "input.box.button.arrange",
  // "input.onlyshowChecked".
  std::string ToText() const;
  void FromText(std::string_view text);
  bool operator==(const TCellEditInfo &) const = default;
};

// A text literal of the formula language: the text between double
// quotes. The language has no escape for a quote inside, and control bytes
// separate the parts of compiled formulas, so such texts give no literal
// (false). Values from data or files reach formula texts only this way.
bool MakeTextLiteral(std::string_view text, std::string &literal);

// What a data cell asks of a code group (the task's code dictionary
// provides them).
class ICellCodeGroup {
public:
  virtual ~ICellCodeGroup() = default;
  // The code that typed text stands for, read through a caption column
  // and display format; the text itself when it is no known code.
  virtual std::string CodeOfInput(std::string_view input, int column, int displayFormat) const = 0;
  virtual bool HasCode(std::string_view code) const = 0;
  virtual bool IsLeafCode(std::string_view code) const = 0;
  virtual bool IsTotalCode(std::string_view code) const = 0;
  // True when the group takes codes it does not list.
  virtual bool AcceptsAnyCode() const = 0;
  // The caption of a code in a column; empty when unknown.
  virtual std::string Caption(std::string_view code, int column) const = 0;
};

// What a data cell needs of its report and the task behind it. The report
// class implements it; the defaults are those of a plain data report of a
// task in value-entry mode without a formula engine.
class IDataCellReport {
public:
  virtual ~IDataCellReport() = default;

  virtual int ReportKind() const = 0;
  bool IsDataReportKind() const { return ReportKind() <= 1; }
  // Kinds 2 and 6 keep their values in the cells' property texts.
  bool KeepsNoTable() const { return ReportKind() == 2 || ReportKind() == 6; }
  virtual bool IsUnitReport() const { return false; }
  virtual bool IsBalancing() const { return false; }
  // Variable-length tables with subtotal rows refuse total codes of the key
  // code group.
  virtual bool HasSubtotalRows() const { return false; }

  // --- Task state ---------------------------------------------------------
  virtual bool IsQueryInputMode() const { return false; }
  virtual bool BalanceStateOn() const { return false; }
  virtual int ReservedDec() const { return 0; }
  virtual std::string DataSetName() const { return "main"; }
  // The current period; empty when none is current.
  virtual std::string CurrentBbq() const { return std::string(); }
  virtual std::string UnitNameCell() const { return std::string(); }
  virtual std::string DataPageCellName() const { return std::string(); }

  // --- Code groups ----------------------------------------------------------
  virtual const ICellCodeGroup *CodeGroup(std::string_view name) const {
    (void)name;
    return nullptr;
  }
  virtual const ICellCodeGroup *KeyCodeGroup() const { return nullptr; }

  // --- Record and notifications -------------------------------------------
  // Loads the current record when it is marked pending.
  virtual void LoadPendingRecord() {}
  // A stored value changed: the record and the report's values are dirty.
  virtual void ValuesChanged() {}
  // A value was entered: the workbook is told, the evaluator recalculates
  // what depends on it, dependent styles repaint.
  virtual void NotifyCellModified(TDataCell &cell) { (void)cell; }
  virtual void CellChanged(TDataCell &cell) { (void)cell; }
  virtual void RepaintDependents(TDataCell &cell) { (void)cell; }
  // The calculation condition of a cell stopped holding.
  virtual void DataCellEvent(TDataCell &cell) { (void)cell; }

  // --- Formula engine -------------------------------------------------------
  // The compiled form; empty when the text does not compile.
  virtual std::string CompileFormula(std::string_view caption, std::string_view source) {
    (void)caption;
    (void)source;
    return std::string();
  }
  // The result text ("TRUE"/"FALSE" for conditions); the byte 3 when the
  // evaluation failed. Without an engine every condition holds.
  virtual std::string EvaluateFormula(std::string_view compiled) {
    (void)compiled;
    return "TRUE";
  }
  // Whether a query condition compiles on the report.
  virtual bool CompilesAsCondition(std::string_view condition) {
    (void)condition;
    return true;
  }
};

// What a data cell needs of its main cell.
class IDataCellOwner {
public:
  virtual ~IDataCellOwner() = default;
  virtual IDataCellReport *CellReport() const = 0;
  // "B3", or the name of a head/tail cell.
  virtual std::string CellName() const = 0;
  // "<report>-><cell>"; empty without a name.
  virtual std::string FullName() const = 0;
  virtual bool IsHeadTailCell() const { return false; }
  // The main cell's key=value property text, to read and to change.
  virtual const std::string &PropertyText() const = 0;
  virtual std::string &EditPropertyText() = 0;
};

// What few data cells have: enumeration formulas, default values,
// calculation conditions, the code subtree, the float-cell expression, the
// query typed into the cell and marks. A cell makes them on first use.
struct TDataCellExtras {
  std::string MultiExpZz;
  std::string MultiExpHz;
  rtl::TStringList MultiExpItems;
  std::string DefaultValueZz;
  std::string DefaultValueHz;
  TExp FloatCellExp;
  std::string CalcConditionzzexp;
  std::string CalcConditionHz;
  std::string SubTreeCode;
  std::string QueryText;
  std::string QueryCondition;
  std::vector<std::int32_t> Marks;
  rtl::TStringList Enums;
  rtl::TStringList Note;
  std::string DBFieldName;
  std::string AdjustValue;
  std::string Prefix;
  std::string Suffix;
  std::string dataRange;
};

// A data cell's keys of a property text, read out of it once: the cells
// of a report carry the same few texts over and over. Each cell then takes
// the keys its type reads.
struct TDataCellKeys {
  explicit TDataCellKeys(const common::TTextEntryIndex &props);
  bool CanSetZB = true;
  // The index of the "swoption" word; none when it is no known word.
  int SwOption = -1;
  std::string DataRange;
  std::string FloatCellExp;
  // The "celledit" value; none when it is empty.
  std::unique_ptr<TCellEditInfo> CellEdit;
  bool IsMultiExp = false;
  std::string MultiExpZz;
  std::string MultiExpHz;
  int ExSize = 0;
  // The "autoGetPre" word when one is given.
  std::optional<bool> AutoGetPre;
  bool IsOrderCell = false;
  std::uint8_t OLEFormat = 0;
  // The texts of a linked grouping basis and of a linked indicator.
  std::string GroupDef;
  std::string Linkzb;
  // A floating indicator's settings (LinkPropTextKey).
  std::string LinkProps;
};

class TDataCell : public TCellStoreAllocated {
public:
  explicit TDataCell(IDataCellOwner *owner);
  ~TDataCell();
  TDataCell(const TDataCell &) = delete;
  TDataCell &operator=(const TDataCell &) = delete;

  // Copies the definition (not the formulas, id, range, field title or
  // value).
  void Assign(const TDataCell &other);

  // --- Type and identity ------------------------------------------------------
  char TypeLetter() const { return DataTypeLetter(DataType); }
  char FieldType() const { return TypeLetter(); }
  bool IsNumeric() const { return DataType == dtInteger || DataType == dtNumeric; }
  bool IsAutoSum() const { return IsNumeric() && AutoSum; }
  bool IsCodeCell() const { return CodeBound && !CodeName.empty(); }
  bool NeedAdjust() const { return IsUnitAdjust; }
  bool IsUnitInfoField() const;
  IDataCellReport *Report() const { return Owner ? Owner->CellReport() : nullptr; }
  std::string FieldName() const;
  std::string TitleOrFieldName() const;

  // --- Values -------------------------------------------------------------------
  std::string Value();
  void SetValue(const std::string &text);
  void ClearValue();
  void RefreshDisplay();
  void StoreValueProperty();

  // Normalises typed or pasted text; false when it cannot be a value of
  // the cell (`normalised` is then what was made of it so far).
  bool ParseInput(std::string_view input, std::string &normalised) const;
  // Empty text is valid; `message` gets the reason of a failed code check
  // or width check, else stays empty.
  bool IsValidValue(std::string_view text, std::string &message) const;
  bool IsValidValue(std::string_view text) const {
    std::string message;
    return IsValidValue(text, message);
  }
  // The checked entry of a user's or importer's input; raises
  // rtl::Exception with the user's message when it is refused.
  void SetInput(const std::string &text);

  std::string FormatValue(std::string_view value) const;
  std::string FormatTypedValue(std::string_view value, bool balancingDecimals) const;
  // The places FormatValue rounds a stored number to: a plain number text
  // with at most that many decimals comes out as the same number with
  // zeros added. -1 where FormatValue gives something else (not a number
  // type, a data-page cell, no rounding).
  int ShownDecimals() const;
  std::string SheetText();

  // --- Ranges, enumerations, conditions ----------------------------------------
  bool HasDataRange() const;
  std::string RangeText() const;
  bool IsValueInRange(std::string_view value) const;
  bool IsInRange() const;
  const rtl::TStringList &EnumItems() const {
    return IsMultiExp ? Extras().MultiExpItems : Extras().Enums;
  }
  void SetMultiExp(const std::string &source);
  bool EvalCalcCondition();
  bool IsSelfFormula() const;

  // --- Extras ---------------------------------------------------------------------
  // The cell's extras; all empty when it has none.
  const TDataCellExtras &Extras() const;
  // The same for changing them, made on first use.
  TDataCellExtras &EditExtras();
  // Sets one text of the extras; an empty text makes none.
  void SetExtraText(std::string TDataCellExtras::*text, std::string_view value);

  // --- Property text of the main cell -------------------------------------------
  // Writes the data cell's keys into the owner's property text, or into
  // `props`, a copy of it.
  void StoreProperties();
  void StoreProperties(std::string &props);
  // Reads them back after the cell's block was read.
  void ApplyProperties();
  // The same from the owner's property text already split into its keys,
  // or from its keys already read out.
  void ApplyProperties(const common::TTextEntryIndex &props);
  void ApplyProperties(const TDataCellKeys &keys);

  // --- Members (names of the system) ----------------------------------------------
  bool AutoSum = false;
  std::string ValueText;
  std::string DisplayedText;
  bool CodeBound = false;
  bool ConditionHolds = false;
  bool EnumInput = false;
  bool IsMultiExp = false;
  IDataCellOwner *Owner;
  std::uint8_t DataType = dtInteger;
  std::uint8_t Dec = 0;
  std::int32_t Len = 0;
  bool autoGetPre = true;
  bool Havesprt = false;
  bool AllowNull = false;
  std::uint8_t LogicFormat = 0;
  std::uint8_t DateFormat = 0;
  bool IsUnitAdjust = true;
  bool AllowKey = false;
  std::string CodeName;
  std::uint8_t CodeIndex = 0;
  std::uint8_t CodeDisplayFormat = 0;
  bool OnlyAcceptLeaf = false;
  std::string DetailName;
  std::int32_t Id = 0;
  std::string FormulaZz;
  std::string FormulaHz;
  bool LastSelected = false;
  std::unique_ptr<TLinkObj> LinkedObject;
  bool CanSetZB = true;
  std::uint8_t swoption = 2; // 0 "false", 1 "true", 2 "auto"
  bool IsDateTime = false;
  bool IsOrderCell = false;
  std::uint8_t OLEFormat = 0;
  std::unique_ptr<TCellEditInfo> CellEdit;
  std::unique_ptr<TDataCellExtras> Exts;

private:
  // The places a number is rounded to for its text, before the cap of 8.
  int RoundedDecimals(bool balancingDecimals) const;
  bool TakesSeveralCodes() const;
  std::string TranslateCodeInput(std::string_view input) const;
  bool IsValidCode(const ICellCodeGroup &group, std::string_view text) const;
  std::string CodeDisplayText(std::string_view code) const;
  bool IsDataPageCell() const;
  void SetQueryInput(const std::string &text);
};

// The display of a code by a code display format (0-5) and its caption.
std::string FormatCodeDisplay(std::string_view code, std::string_view caption, int format);

// The query condition that typed text stands for on a cell of the given
// type letter, or empty when the text gives none. The typed value only
// ever becomes a number, a logical word, a date or a quoted literal in a
// fixed template, so input cannot add operators, calls or cell references
// to the condition. `cellName` comes from the report and is used as it is.
std::string BuildCellQueryCondition(std::string_view cellName, std::string_view input,
                                    char typeLetter);

} // namespace taskmodel
