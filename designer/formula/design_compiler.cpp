/*
 * Puts the runtime's formula compiler to work for the designer, over the reports of a runtime task
 * or over any other IDesignSheets. Compiling, tokenizing and expanding first note the sheet in
 * sheet_ and then run on that sheet's adapter from formulaTask_. While the compiler runs it calls
 * back here: OtherReportCellRead takes the reading sheet from sheet_, and ShowFormulaMessage keeps
 * the last message before passing it to the optional sink.
 */
#include "designer/formula/design_compiler.h"

#include <algorithm>

#include "calc/compiler/formula_compiler_internal.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace designer::formula {

// Upper-casing first lets "b7" count like "B7". The parsed row and column are dropped, since only
// the success of the parse matters here.
bool IsGridCellName(std::string_view name) {
  int row = 0, col = 0;
  return taskmodel::ParseGridAddress(gbk::UpperCase(name), row, col);
}

taskmodel::TReport *TTaskSheets::SheetByName(std::string_view name) const {
  return taskmodel::FileReportOf(task_, name);
}

std::string TTaskSheets::UnitSheetName() const {
  return task_.UnitReportName;
}

const taskmodel::TTaskHeader &TTaskSheets::Header() const {
  return task_;
}

int TTaskSheets::SheetCount() const {
  return task_.DataReports.Count() + task_.OtherReports.Count();
}

namespace {

// The compiler's view of a task whose sheets are not a runtime task's
// reports: reports, the unit sheet and calculated indicators come from the
// sheets; the blank task only stands for what no designer formula reads.
class TSheetsFormulaTask : public calc::TTaskFormulaTask {
public:
  TSheetsFormulaTask(taskmodel::TTask &blank, const IDesignSheets &sheets)
      : TTaskFormulaTask(blank), sheets_(sheets) {}

  calc::IFormulaReport *FindReport(std::string_view name) const override {
    taskmodel::TReport *report = sheets_.SheetByName(calc::fc::Trim(name));
    return report ? &Of(*report) : nullptr;
  }
  calc::IFormulaReport *UnitReport() const override {
    const std::string unit = sheets_.UnitSheetName();
    // An empty unit name means the task has no unit sheet, so no lookup is tried with it.
    return unit.empty() ? nullptr : FindReport(unit);
  }
  std::optional<std::string> CalcItemFormula(std::string_view name) const override {
    const taskmodel::TTaskHeader &header = sheets_.Header();
    const int index = header.CalcItemIndex(std::string(name));
    // Nothing means there is no such indicator, which differs from an indicator whose formula is
    // an empty text.
    if (index < 0)
      return std::nullopt;
    return header.CalcItems[static_cast<std::size_t>(index)].Formula;
  }
  int ReportCount() const override { return sheets_.SheetCount(); }

private:
  const IDesignSheets &sheets_;
};

} // namespace

// The compiler gets this object as its error sink, so messages pass through ShowFormulaMessage
// before they reach sink_. ownSheets_ is declared ahead of sheets_ and is therefore built when its
// pointer is taken.
TDesignCompiler::TDesignCompiler(taskmodel::TTask &task, calc::IFormulaErrorSink *sink)
    : ownSheets_(std::make_unique<TTaskSheets>(task)), sheets_(ownSheets_.get()), sink_(sink),
      formulaTask_(std::make_unique<calc::TTaskFormulaTask>(task)), compiler_(this) {
  compiler_.DesignerRules = true;
  compiler_.ReferenceLog = this;
}

// The blank task is declared before formulaTask_, which refers to it, so it is built earlier and
// destroyed later. Keep that order of the members.
TDesignCompiler::TDesignCompiler(const IDesignSheets &sheets, calc::IFormulaErrorSink *sink)
    : sheets_(&sheets), sink_(sink), blankTask_(std::make_unique<taskmodel::TTask>()),
      formulaTask_(std::make_unique<TSheetsFormulaTask>(*blankTask_, sheets)), compiler_(this) {
  compiler_.DesignerRules = true;
  compiler_.ReferenceLog = this;
}

TDesignCompiler::~TDesignCompiler() = default;

void TDesignCompiler::ShowFormulaMessage(const std::string &caption, const std::string &text) {
  lastMessage_ = text;
  if (sink_)
    sink_->ShowFormulaMessage(caption, text);
}

std::string TDesignCompiler::CompileFormula(taskmodel::TReport &sheet, std::string_view title,
                                            std::string_view text) {
  sheet_ = &sheet;
  return compiler_.CompileFormulaText(&Adapter(sheet), title, text);
}

std::string TDesignCompiler::CompileFormulaQuiet(taskmodel::TReport &sheet, std::string_view title,
                                                 std::string_view text) {
  sheet_ = &sheet;
  std::string code = compiler_.CompileFormulaTextQuiet(&Adapter(sheet), title, text);
  // Set without regard to the earlier state: a caller that had switched messages off finds them on
  // after this call.
  compiler_.MessagesOn = true;
  return code;
}

std::optional<std::vector<std::string>> TDesignCompiler::TokenizeFormula(taskmodel::TReport &sheet,
                                                                         std::string_view title,
                                                                         std::string_view text,
                                                                         bool folded) {
  sheet_ = &sheet;
  return compiler_.TokenizeFormula(&Adapter(sheet), title, text, folded);
}

std::optional<std::string> TDesignCompiler::ExpandCalcItems(taskmodel::TReport &sheet,
                                                            std::string_view title,
                                                            std::string_view text) {
  sheet_ = &sheet;
  return compiler_.ExpandCalcItems(&Adapter(sheet), title, text);
}

bool TDesignCompiler::ReadsOwnCells(taskmodel::TReport &sheet,
                                    const std::vector<std::string> &tokens) const {
  for (const std::string &token : tokens) {
    if (token == calc::fc::kClausePlaceholder)
      return true;
    // String constants, tokens starting with "@" and references with a sheet separator are no
    // plain reads of this sheet's cells.
    if (token.empty() || token[0] == '"' || token[0] == '@' || calc::fc::HasReportSeparator(token))
      continue;
    const std::string up = gbk::UpperCase(token);
    // An array is judged by its first corner alone: "B2:B5" is looked up as "B2".
    const std::size_t colon = up.find(':');
    if (sheet.CellByRef(colon == std::string::npos ? up : up.substr(0, colon)) != nullptr &&
        (calc::fc::IsNameStart(up[0])))
      return true;
  }
  return false;
}

void TDesignCompiler::ShowError(const std::string &text) {
  if (sink_)
    sink_->ShowFormulaMessage("错误", text);
}

void TDesignCompiler::ReportFormulaError(taskmodel::TReport *sheet, std::string_view title,
                                         const std::string &message) {
  compiler_.SetMessageFrame(sheet ? &Adapter(*sheet) : nullptr, title);
  compiler_.ShowFormulaError(message);
}

// The compiled sheet is named as a reader of the other sheet (once), and
// the reading cell joins the cycle search's list (once).
void TDesignCompiler::OtherReportCellRead(std::string_view formulaName,
                                          std::string_view reference) {
  if (!sheet_ || !IsGridCellName(formulaName))
    return;
  // The sheet's code ends at the first "-" or "\", so "ZB02->C5" gives "ZB02". Without either mark
  // the whole reference is taken as the code.
  const std::size_t cut = reference.find_first_of("-\\");
  taskmodel::TReport *read = sheets_->SheetByName(reference.substr(0, cut));
  if (read && read != sheet_) {
    // The list opens with a blank and each name is followed by one, so a search for the name
    // between blanks matches whole names only. After " ZB10 " the sheet ZB1 is still missing and
    // makes it " ZB10 ZB1 ".
    if (read->RelationshipRps.empty())
      read->RelationshipRps = " ";
    if (read->RelationshipRps.find(" " + sheet_->Name + " ") == std::string::npos)
      read->RelationshipRps += sheet_->Name + " ";
  }
  // The cell's name is upper-cased so that "b7" and "B7" of sheet ZB01 give the one entry
  // "ZB01->B7".
  std::string entry = sheet_->Name + "->" + gbk::UpperCase(formulaName);
  if (std::find(CrossSheetRefList.begin(), CrossSheetRefList.end(), entry) ==
      CrossSheetRefList.end())
    CrossSheetRefList.push_back(std::move(entry));
}

} // namespace designer::formula
