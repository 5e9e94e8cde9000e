#include "calc/forms/formula_side_install.h"

#include "calc/audits/audit_note.h"
#include "calc/audits/audit_task_exchange.h"
#include "calc/forms/formula_windows.h"
#include "common/files/folder_tree.h"
#include "controls/codeedit/code_dialogs.h"
#include "platform/fs/files.h"
#include "taskmodel/task/report_file_loader.h"

namespace calc::forms {

bool EditCodeRootFormula(taskmodel::TTask &task, std::string &formula, QWidget *owner) {
  (void)owner;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  if (unitReport == nullptr)
    return false;
  TFormulaEditRequest request;
  request.Report = unitReport;
  request.Caption = CodeRootFormulaCaption;
  request.ResultType = '*';
  return ShowFormulaEditor(request, formula);
}

void InstallFormulaSide(const std::string &programFolder) {
  controls::codeedit::SetCodeFormulaEditor(EditCodeRootFormula);
  const std::string folder = common::IncludeTrailingBackslash(programFolder);
  // The notes definition ships with the program; an installation that
  // lacks it (under either name) gets it written once. A folder the
  // program may not write to leaves tasks without notes.
  if (!fs::FileExists(folder + calc::AuditNoteRpfRelPath) &&
      !fs::FileExists(folder + calc::OldAuditNoteRpfRelPath)) {
    try {
      calc::WriteAuditNoteDefinition(folder + calc::AuditNoteRpfRelPath);
    } catch (const std::exception &) {
    }
  }
  calc::InstallAuditNotes(programFolder);
  calc::InstallCheckFormulaTransfer();
}

} // namespace calc::forms
