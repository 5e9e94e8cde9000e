/*
 * Changes the parent code, taxpayer number and credit code of the current unit.
 * RunModifyUnitCode() reads the old values from the unit report's record, runs
 * TFormModifyUserInfo, asks for confirmation and then has the codes changed in the open tables.
 * One TModifyUnitCodeForm carries the values through these steps: it is filled before the dialog,
 * written by accept() and read for the change. TTaskCodeEditHost supplies the task's answers to
 * the checks made on OK. The task context takes the new codes last, after the tables have been
 * changed.
 */
#include "units/forms/codes/modify_user_info_form.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_directory.h"
#include "taskmodel/units/unit_records.h"
#include "units/registry/reg_editor.h"
#include "units/codes/unit_codes.h"
#include "units/list/user_list.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

namespace unit_code_edit_form_detail {

// The task's side of the checks.
class TTaskCodeEditHost : public IModifyUnitCodeHost {
public:
  // The task and the registry host are kept as references and must outlive this object.
  TTaskCodeEditHost(taskmodel::TTask &task, IRegEditorHost &regHost)
      : task_(task), regHost_(regHost), rules_(task, regHost) {}
  void Notice(const std::string &text) override {
    regHost_.Ask(text, HintCaption, TRegBox::Notice);
  }
  bool CheckUnitEntry(const std::string &code, const std::string &parent,
                      const std::string &name) override {
    return rules_.CheckUnitEntry(code, parent, name);
  }
  bool IsSummaryUnit(const std::string &code) override {
    return IsUnitInUserList(code, "9", task_.Paths().UserListPath(),
                            task_.Options().Option.UnitCodeWidth());
  }
  // Asks with the task's current period and type, not with all of its periods.
  bool UnitInDirectory(const std::string &code) override {
    const taskmodel::TTaskContext &context = task_.Context();
    return taskmodel::UnitInDirectory(task_, context.CurrentBbq, code, context.CurrentBtype);
  }

private:
  taskmodel::TTask &task_;
  IRegEditorHost &regHost_;
  TRegEditor rules_;
};

// The limit also applies to text set from code: QLineEdit cuts a longer value to maxLength.
QLineEdit *CodeEdit(QWidget *parent, int maxLength, bool readOnly) {
  auto *edit = new QLineEdit(parent);
  edit->setMaxLength(maxLength);
  edit->setReadOnly(readOnly);
  return edit;
}

} // namespace unit_code_edit_form_detail

using namespace unit_code_edit_form_detail;

// The dialog works on the caller's form, so the form and the host must live until it has closed.
TFormModifyUserInfo::TFormModifyUserInfo(TModifyUnitCodeForm &form, IModifyUnitCodeHost &host,
                                         const std::string &unitCodeCaption,
                                         const std::string &unitNameCaption,
                                         const std::string &ownCode, const std::string &ownParent,
                                         QWidget *parent)
    : QDialog(parent), form_(form), host_(host), caption_(unitCodeCaption), ownCode_(ownCode),
      ownParent_(ownParent) {
  setWindowTitle(ToQString("修改" + unitCodeCaption));
  auto *layout = new QVBoxLayout(this);
  NameLabel = new QLabel(ToQString(unitNameCaption + "：" + form.UnitName), this);
  QFont bold = NameLabel->font();
  bold.setBold(true);
  NameLabel->setFont(bold);
  layout->addWidget(NameLabel);
  auto *grid = new QGridLayout;
  // Builds one line of the grid: the old value read-only, and beside it an editable copy that
  // starts out equal. The edits are passed as references to pointers so that the lambda sets the
  // dialog's members.
  auto row = [&](int r, const std::string &label, QLineEdit *&old, QLineEdit *&now, int max,
                 const std::string &value) {
    old = CodeEdit(this, max, true);
    now = CodeEdit(this, max, false);
    old->setText(ToQString(value));
    now->setText(ToQString(value));
    grid->addWidget(new QLabel(ToQString(label), this), r, 0);
    grid->addWidget(old, r, 1);
    grid->addWidget(new QLabel(ToQString("修改为："), this), r, 2);
    grid->addWidget(now, r, 3);
  };
  row(0, "上级代码：", OldParent, NewParent, 18, form.CurrentParentCode);
  row(1, unitCodeCaption + "：", OldTaxpayer, NewTaxpayer, 40, form.OldTaxpayerNo);
  row(2, "统一社会信用代码：", OldCredit, NewCredit, 40, form.OldCreditCode);
  layout->addLayout(grid);
  auto *buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(ToQString("确定"), QDialogButtonBox::AcceptRole);
  CancelBtn = buttons->addButton(ToQString("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The trimmed texts go into the form before the check, because the check works on the form. They
// stay there when the check refuses or the user then cancels, so a caller must not use the new
// values unless the dialog was accepted.
void TFormModifyUserInfo::accept() {
  form_.NewParentCode = rtl::Trim(FromQString(NewParent->text()));
  form_.NewTaxpayerNo = rtl::Trim(FromQString(NewTaxpayer->text()));
  form_.NewCreditCode = rtl::Trim(FromQString(NewCredit->text()));
  if (ModifyUnitCodeCloseQuery(form_, host_, caption_, ownCode_, ownParent_))
    QDialog::accept();
}

// Answers true only after the change was carried out; a missing precondition, a cancelled dialog,
// unchanged values and a declined question all give false.
bool RunModifyUnitCode(calc::TTaskCalc &calc, IRegEditorHost &regHost, QWidget *parent) {
  taskmodel::TTask &task = calc.Task();
  taskmodel::TTaskContext &context = task.Context();
  const int width = task.Options().Option.UnitCodeWidth();
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  // Needs an open unit table to look the unit up in and a current unit to look up.
  if (!unitTable || !unitTable->IsOpen() || context.CurrentUnitId.empty())
    return false;

  TModifyUnitCodeForm form;
  form.CurrentUnitCode = context.CurrentUnitId;
  form.CurrentParentCode = context.CurrentUpid;
  // Both lookups of the unit's record below use this value, so an empty type is searched as "0".
  form.Btype = context.CurrentBtype.empty() ? "0" : context.CurrentBtype;
  form.UnitName = context.CurrentUnitName();
  // Without a taxpayer-number cell the unit code stands in its place.
  form.OldTaxpayerNo = form.CurrentUnitCode;
  {
    taskmodel::TRpDataset &t = unitTable->Table();
    // The enclosing braces end this scope object before the dialog opens.
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    if (taskmodel::SeekUnitKeyInTable(t, context.CurrentBbq, form.CurrentUnitCode, form.Btype,
                                       width)) {
      // Pairs a cell title with the field it fills. A report without such a cell leaves the field
      // alone: for unit "123" without a taxpayer cell, the old number stays "123".
      for (auto [title, value] : {std::pair{taskmodel::TaxpayerCodeCellTitle, &form.OldTaxpayerNo},
                                  std::pair{taskmodel::CreditCodeCellTitle, &form.OldCreditCode}})
        if (const taskmodel::TDataCell *cell = unitReport->DataCellByTitle(title))
          *value = rtl::Trim(t.GetFieldText(cell->FieldName()));
    }
  }
  // The new values start equal to the old ones, so a field the user leaves alone does not count as
  // a change.
  form.NewParentCode = form.CurrentParentCode;
  form.NewTaxpayerNo = form.OldTaxpayerNo;
  form.NewCreditCode = form.OldCreditCode;

  TTaskCodeEditHost host(task, regHost);
  const taskmodel::TTaskOptions &options = task.Options();
  TFormModifyUserInfo dialog(form, host, options.Option.UserIdTitle, options.Option.UserNameTitle,
                             task.RegInfo.UserId, task.RegInfo.UpId, parent);
  // OK without any edit ends here too, with no question and no write.
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted || !form.AnythingChanged())
    return false;
  // The last point at which the user can back out; the tables have only been read so far.
  if (!regHost.Ask(ModifyUnitCodeQuestion(options.Option.UserIdTitle), ModifyCodeCaption,
                   TRegBox::YesNo))
    return false;

  taskmodel::TUnitCodeTables tables;
  tables.UnitReport = unitReport;
  tables.UnitTable = &unitTable->Table();
  // A report is included only if its file report is found and its table exists and is open; the
  // others are passed over.
  for (taskmodel::TTaskReport *taskReport : task.Reports().LoadedDataReports())
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, taskReport->Name()))
      if (taskmodel::TReportTable *table = calc.Tables().TableOf(*report);
          table && table->IsOpen())
        tables.ReportTables.push_back(&table->Table());
  tables.UnitCodeWidth = width;
  tables.BbqKind = task.BbqKind;
  tables.IsCreditCode = [](std::string_view code) { return tUserIdFunc::UsccCheckCharOk(code); };
  tables.JournalFolder = task.Paths().TaskFolder();
  // The change covers the periods in the context's list, not just the current one.
  std::vector<std::string> periods;
  for (int i = 0; i < context.BbqList().Count(); ++i)
    periods.push_back(context.BbqList()[i]);
  // The unit's tax-office flags, read before its record takes the new code.
  std::string flags;
  const bool offices = InTaxOfficeFamily(task);
  if (offices) {
    taskmodel::TRpDataset &t = unitTable->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    // If the record is not found, flags stays empty and is passed on like that.
    if (taskmodel::SeekUnitKeyInTable(t, context.CurrentBbq, form.CurrentUnitCode, form.Btype,
                                       width))
      flags = context.TaxOfficeFlagsOfRecord(taskmodel::TCBUnitTable(t));
  }
  taskmodel::ChangeUnitCodes(tables, periods, form.Change());
  if (offices)
    ChangeUnitCodesInTaxOffices(task, flags, periods, tables, form.Change());
  // Done after the tables, so that the context names the unit by the code its records now carry.
  context.CurrentUnitId = form.NewUnitCode();
  context.CurrentUpid = form.NewParentCode;
  return true;
}

} // namespace units::forms
