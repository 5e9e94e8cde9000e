/*
 * Derives the new unit code from a form of old and new values, vets it through the host, and
 * carries an accepted change into the tax-office sets. The new values are trimmed whenever they
 * are used, but CurrentUnitCode and CurrentParentCode are compared as they stand, so blanks around
 * them would count as a change. Nothing here ties the writing to the checks; the caller must run
 * ModifyUnitCodeCloseQuery before ChangeUnitCodesInTaxOffices.
 */
#include "units/codes/unit_code_edit.h"

#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_tax_deletes.h"
#include "units/registry/reg_editor.h"
#include "units/codes/unit_codes.h"

namespace units {

// A credit code of blanks alone counts as none: with " " and the taxpayer number "123 " the result
// is "123".
std::string TModifyUnitCodeForm::NewUnitCode() const {
  const std::string credit = rtl::Trim(NewCreditCode);
  return credit.empty() ? rtl::Trim(NewTaxpayerNo) : credit;
}

bool TModifyUnitCodeForm::ParentChanged() const {
  return rtl::Trim(NewParentCode) != CurrentParentCode;
}

bool TModifyUnitCodeForm::TaxpayerNoChanged() const {
  return rtl::Trim(OldTaxpayerNo) != rtl::Trim(NewTaxpayerNo);
}

bool TModifyUnitCodeForm::CreditCodeChanged() const {
  return rtl::Trim(OldCreditCode) != rtl::Trim(NewCreditCode);
}

// Can be false although a number changed: while the credit code stays the unit's code, a new
// taxpayer number does not alter it.
bool TModifyUnitCodeForm::CodeChanged() const {
  return NewUnitCode() != CurrentUnitCode;
}

bool TModifyUnitCodeForm::AnythingChanged() const {
  return ParentChanged() || TaxpayerNoChanged() || CreditCodeChanged();
}

taskmodel::TUnitCodeChange TModifyUnitCodeForm::Change() const {
  taskmodel::TUnitCodeChange change;
  change.OldName = UnitName;
  change.OldTaxpayerCode = rtl::Trim(OldTaxpayerNo);
  change.NewTaxpayerCode = rtl::Trim(NewTaxpayerNo);
  change.OldCreditCode = rtl::Trim(OldCreditCode);
  change.NewCreditCode = rtl::Trim(NewCreditCode);
  change.OldParent = CurrentParentCode;
  change.NewParent = rtl::Trim(NewParentCode);
  change.Btype = Btype;
  change.OldId = CurrentUnitCode;
  change.NewId = NewUnitCode();
  return change;
}

bool ModifyUnitCodeCloseQuery(const TModifyUnitCodeForm &form, IModifyUnitCodeHost &host,
                              const std::string &unitCodeCaption, const std::string &ownCode,
                              const std::string &ownParent) {
  // An untouched form closes without any check, even when both codes are empty.
  if (!form.AnythingChanged())
    return true;
  const std::string taxpayer = rtl::Trim(form.NewTaxpayerNo);
  const std::string credit = rtl::Trim(form.NewCreditCode);
  const std::string parent = rtl::Trim(form.NewParentCode);
  if (taxpayer.empty() && credit.empty()) {
    host.Notice(unitCodeCaption + BothCodesEmptyText);
    return false;
  }
  if (!credit.empty()) {
    if (!host.CheckUnitEntry(credit, parent, form.UnitName))
      return false;
    // The length comes before the characters, so a wrong length gets its own message and the
    // character check sees only codes of full length.
    if (credit.size() != static_cast<std::size_t>(UsccLength)) {
      host.Notice(CreditLengthText + std::to_string(UsccLength));
      return false;
    }
    if (!tUserIdFunc::UsccCheckCharOk(credit)) {
      host.Notice(CreditInvalidText);
      return false;
    }
  }
  if (!taxpayer.empty() && !host.CheckUnitEntry(taxpayer, parent, form.UnitName))
    return false;
  // An unchanged parent is not questioned. A new one must be a summary unit unless it is the own
  // code, or the unit ends up as the own code below the own parent, which need not be in the list.
  if (form.ParentChanged() && parent != ownCode && !host.IsSummaryUnit(parent) &&
      !(form.NewUnitCode() == ownCode && parent == ownParent)) {
    host.Notice(ParentNotSummaryText);
    return false;
  }
  // An unchanged code is left out because the unit itself may hold it in the directory and would
  // then be refused as a duplicate.
  if (form.CodeChanged() && host.UnitInDirectory(form.NewUnitCode())) {
    host.Notice(UnitExistsAlreadyText);
    return false;
  }
  return true;
}

std::string ModifyUnitCodeQuestion(const std::string &unitCodeCaption) {
  return "修改" + unitCodeCaption + ModifyCodeQuestionTail;
}

bool InTaxOfficeFamily(taskmodel::TTask &task) {
  const std::string &set = task.DataSetName;
  // Tested first, so that a same-unit set is ruled out whatever the tests below would answer.
  if (task.DataSets().IsSameUnitSetName(set))
    return false;
  if (taskmodel::IsTaxOfficeSetName(set))
    return true;
  return rtl::SameText(set, taskmodel::MainDataSetName) && task.Context().IsSdmsTopUnit();
}

std::vector<std::string> ChangeUnitCodesInTaxOffices(taskmodel::TTask &task,
                                                     const std::string &flags,
                                                     const std::vector<std::string> &periods,
                                                     const taskmodel::TUnitCodeTables &like,
                                                     const taskmodel::TUnitCodeChange &change) {
  std::vector<std::string> changed;
  for (const std::string &office : taskmodel::TaxOfficesOfFlags(flags)) {
    if (rtl::SameText(office, task.DataSetName))
      continue;
    // A fresh copy for each office keeps one office's tables out of the next; the fields not reset
    // here carry over from like.
    taskmodel::TUnitCodeTables tables = like;
    tables.UnitTable = nullptr;
    tables.ReportTables.clear();
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      // Reports of another kind give a null pointer from the cast and are passed over.
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().DataReport(i));
      if (!report || report->Report().IsAnalysisReport())
        continue;
      taskmodel::TRpDataset *table = report->DatasetOf(office, false);
      if (!table || !table->Active())
        continue;
      tables.ReportTables.push_back(table);
      if (report->Report().IsUnitReportName()) {
        tables.UnitReport = &report->Report();
        tables.UnitTable = table;
      }
    }
    // Without an open table of the unit report the office is skipped and not listed as changed,
    // even if other tables were collected.
    if (!tables.UnitTable)
      continue;
    taskmodel::ChangeUnitCodes(tables, periods, change);
    for (taskmodel::TRpDataset *table : tables.ReportTables)
      table->First();
    changed.push_back(office);
  }
  return changed;
}

} // namespace units
