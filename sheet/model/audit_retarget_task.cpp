/*
 * Carries the checks of one task's data reports into the reports of the same name in another task.
 * RetargetAudits builds a TAuditMove, whose Run pairs the reports and lets MoveReport copy each
 * check or pass it to RetargetItem. RetargetFormulaText does the rewriting for formulas and
 * message placeholders alike, tagging references in the source and resolving the ids in the
 * target. Formulas that fail to compile in the target collect in invalid_ and are joined at the
 * end.
 */
#include "sheet/model/audits/audit_move.h"

#include "calc/audits/task_audit.h"
#include "calc/audits/audit_task_exchange.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/audits/report_audit.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "sheet/model/audits/audit_retarget.h"

namespace sheet::model {

using namespace taskmodel;

namespace {

bool SameHash(const std::string &a, const std::string &b) {
  return gbk::SameText(a, b);
}

bool IsBuiltinAudit(const TAuditItem &item) {
  return gbk::SameText(item.audittag, BuiltinAuditId);
}

std::unique_ptr<TAuditItem> CopyAuditItem(const TAuditItem &item) {
  auto copy = std::make_unique<TAuditItem>();
  copy->Assign(item);
  // Children are items of the source report's expanded list.
  copy->Children.clear();
  copy->Expanded = false;
  return copy;
}

// The target report of the same name when it is a data report.
TReport *DataReportOf(const TTask &task, const std::string &name) {
  // Searches only the reports the audit covers; a null result makes Run skip the source report.
  for (TReport *report : calc::AuditedDataReports(task))
    if (gbk::SameText(report->Name, name))
      return report;
  return nullptr;
}

} // namespace

// Each task gets its own audit object, because old formulas are compiled against the source and
// new ones against the target. Both tasks are held by reference and must outlive the move.
TAuditMove::TAuditMove(calc::TTaskCalc &source, calc::TTaskCalc &target)
    : source_(source), target_(target), sourceAudit_(std::make_unique<calc::TTaskAudit>(source)),
      targetAudit_(std::make_unique<calc::TTaskAudit>(target)) {}

// Defined here because the header only declares TTaskAudit, and unique_ptr needs the complete type
// to delete it.
TAuditMove::~TAuditMove() = default;

bool TAuditMove::Run() {
  const bool sameTask =
      SameHash(source_.Task().Reports().StructureHash(), target_.Task().Reports().StructureHash());
  for (TReport *source : calc::AuditedDataReports(source_.Task()))
    if (TReport *target = DataReportOf(target_.Task(), source->Name))
      MoveReport(*source, *target, sameTask);
  return sameTask;
}

std::string TAuditMove::RetargetFormulaText(TReport &source, TReport &target,
                                            const std::string &formula) {
  // Only a formula that compiles in the source is tagged. One that does not is returned as it is,
  // and RetargetItem then tries it in the target, where a failure puts it on the invalid list.
  if (calc::IsFailedCompile(sourceAudit_->CompileAuditFormula(source, formula)))
    return formula;
  const std::string tagged =
      calc::TagFormulaCellIds(source_.Compiler(), source_.Adapter(source), "", formula);
  const TTask &targetTask = target_.Task();
  // An empty report name stands for the report being moved and resolves to its target; a named one
  // is looked up in the target task. A missing report or cell id yields nullopt, which makes
  // RetargetReferences drop the reference.
  auto lookup = [&](std::string_view reportName, int id) -> std::optional<std::string> {
    TReport *report = reportName.empty() ? &target : FileReportOf(targetTask, reportName);
    if (!report)
      return std::nullopt;
    std::string name = report->CellNameById(std::to_string(id));
    if (name.empty())
      return std::nullopt;
    return name;
  };
  return RetargetReferences(tagged, lookup);
}

// Returns null when no formula is left, and MoveReport then adds nothing. Otherwise the caller
// owns a copy whose formula, compiled form and message belong to the target.
std::unique_ptr<TAuditItem> TAuditMove::RetargetItem(TReport &source, TReport &target,
                                                     const TAuditItem &item) {
  std::unique_ptr<TAuditItem> copy = CopyAuditItem(item);
  const std::string formula = RetargetFormulaText(source, target, item.zz);
  if (formula.empty())
    return nullptr;
  copy->zz = formula;
  copy->hz = targetAudit_->CompileAuditFormula(target, formula);
  // The moved check is written from its new text, not the one read.
  copy->StoredSource.clear();
  copy->StoredCompiled.clear();
  copy->lzz.clear();
  copy->rzz.clear();
  copy->lhz.clear();
  copy->rhz.clear();
  // A failed compile does not stop the move: the line is recorded and the item is still returned.
  if (calc::IsFailedCompile(copy->hz))
    invalid_.push_back(
        InvalidAuditLine(target.Name, target.Alias, copy->kind ? 1 : 0, copy->audittag, formula));
  // Placeholder expressions take the same path as the formula, so one that does not compile in the
  // source stays unchanged.
  calc::TCalcExpStrInfo placeholders([&](const std::string &expression) {
    return RetargetFormulaText(source, target, expression);
  });
  placeholders.Prefix = placeholders.Suffix = "%";
  copy->note = placeholders.FillPlaceholders(copy->note);
  copy->infodetail = placeholders.FillPlaceholders(copy->infodetail);
  return copy;
}

void TAuditMove::MoveReport(TReport &source, TReport &target, bool sameTask) {
  // Equal report hashes are enough to treat the cells as the same, even when the tasks differ
  // elsewhere.
  const bool same = sameTask || SameHash(source.StructureHash(), target.StructureHash());
  for (int i = 0; i < source.AuditItems.Count(); ++i) {
    const TAuditItem &item = *source.AuditItems.At(i);
    // The built-in check (wherever a list holds its tag) is each list's own
    // at its head: moving it would push the target's out of place.
    if (IsBuiltinAudit(item))
      continue;
    std::unique_ptr<TAuditItem> moved;
    // The two branches differ when RetargetItem returns null: here the target's checks of the tag
    // are already removed, while below they are removed only once a replacement exists.
    if (same) {
      // Same cells: the target's checks of the tag give way in any case.
      RemoveAuditTag(target, item.audittag);
      // In differing tasks a plain copy is right only for a formula without "->", since the other
      // reports it names may have other cells.
      moved = sameTask || item.zz.find("->") == std::string::npos
                  ? CopyAuditItem(item)
                  : RetargetItem(source, target, item);
    } else {
      moved = RetargetItem(source, target, item);
      if (moved)
        RemoveAuditTag(target, moved->audittag);
    }
    if (moved)
      target.AuditItems.Add(std::move(moved));
  }
  // Both flags are set even when no check was moved.
  target.AuditPrepared = false;
  target.DefinitionChanged = true;
}

// A false result has two meanings, a missing task or differing structures; in the second case the
// checks have still been moved. The text is cleared first, so no old lines remain after an early
// return.
bool RetargetAudits(calc::TTaskCalc *source, calc::TTaskCalc *target, std::string &invalid) {
  invalid.clear();
  if (!source || !target)
    return false;
  TAuditMove move(*source, *target);
  const bool same = move.Run();
  for (const std::string &line : move.InvalidLines()) {
    // The separator goes before each line but the first, so the text has no trailing CR LF.
    if (!invalid.empty())
      invalid += "\r\n";
    invalid += line;
  }
  return same;
}

} // namespace sheet::model
