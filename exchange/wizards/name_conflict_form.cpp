/*
 * Settles what happens to a loaded unit whose name differs from the one in the unit list.
 * NameConflictDialog wraps ResolveNameConflict as a hook, and that function either replays the
 * remembered choice or runs the form and copies its answer back into the unit. The form offers the
 * package's name and, if the list has the unit, the list's name; accepting it passes the name,
 * code and unit-code-rule checks first. The caller's ask and choice variables carry the decision
 * from one unit to the next, so they must outlive a single call.
 */
#include "exchange/wizards/name_conflict_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <map>
#include <set>
#include <vector>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "exchange/access/task_access.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/unit_code_checks.h"

namespace exchange::wizards {

namespace {

// The own unit's code, then every unit below it (into summary units),
// each "code name".
std::vector<std::string> ParentChoices(ITask &task, IUserList &list) {
  const std::string own = task.GetOwnUserId();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> children;
  // Groups the units by parent in one pass, which moves the list's cursor; whoever needs a certain
  // unit afterwards must locate it again.
  for (bool more = list.First(); more; more = list.Next())
    children[list.GetUpId()].push_back({list.GetUserId(), list.GetUserName()});
  std::vector<std::string> choices{own};
  // Starting with the own code keeps a top unit that names itself as parent from being listed
  // twice, and makes a ring of parents end.
  std::set<std::string> visited{own};
  // Depth first, in list order; a code met twice is not walked again.
  auto walk = [&](auto &self, const std::string &up) -> void {
    // For a unit without children the lookup adds an empty entry while outer calls still iterate
    // over theirs. std::map keeps references valid on insertion, so the recursion depends on this
    // kind of container.
    for (const auto &[code, name] : children[up]) {
      if (!visited.insert(code).second)
        continue;
      choices.push_back(code + " " + name);
      self(self, code);
    }
  };
  walk(walk, own);
  return choices;
}

// The unit-code rule through the task's formula engine, the codes bound
// as values; false without an engine.
bool CodeRulePasses(taskmodel::TTask &task, const std::string &rule, const std::string &code,
                    const std::string &parent) {
  const taskmodel::TTaskReport *units = task.Reports().UnitReport();
  auto *report =
      units ? dynamic_cast<calc::TCalcReport *>(taskmodel::FileReportOf(task, units->Name()))
            : nullptr;
  // The chain stops at the first missing link: no unit report, no calculating report, or no
  // engine. The caller sees that as a failed rule, so a blocking rule that cannot be evaluated
  // refuses the code.
  return report && report->Calc() &&
         calc::TTaskAudit(*report->Calc()).CheckUnitCodeRule(rule, code, parent);
}

// Takes the code back out of a "code name" item: " 0101 North" gives "0101". Without a blank, find
// returns npos and substr keeps the whole text.
std::string CodeOf(const std::string &item) {
  const std::string text = rtl::Trim(item);
  return text.substr(0, text.find(' '));
}

} // namespace

// Builds and fills the controls before connecting any signal, so filling them does not run
// ChoiceChanged. The unit is only read here; its parent code is copied because accept needs it for
// the rule.
TfrmDataPackageConflict::TfrmDataPackageConflict(ITask &task, IUserList &list,
                                                 const load::TLoadUnit &unit, QWidget *owner)
    : QDialog(owner), task_(task), parent_(unit.UpId) {
  setWindowTitle(gbk::ToQString(NameConflictCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(383, 165);

  auto *icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(32));
  icon->setAlignment(Qt::AlignTop);
  prompt_ = new QLabel(this);
  prompt_->setWordWrap(true);
  nameLabel_ = new QLabel(gbk::ToQString("单位名称："), this);
  name_ = new QComboBox(this);
  name_->setEditable(true);
  load_ = new QRadioButton(gbk::ToQString("装入此单位数据"), this);
  drop_ = new QRadioButton(gbk::ToQString("不装入此单位数据"), this);
  load_->setChecked(true);
  dontAsk_ = new QCheckBox(gbk::ToQString("不再询问"), this);
  ok_ = new QPushButton(gbk::ToQString("确定"), this);
  ok_->setDefault(true);
  stop_ = new QPushButton(gbk::ToQString("终止"), this);

  // The code, parent and summary controls the form carries but does not
  // show: the code stays the unit's own.
  codeLabel_ = new QLabel(gbk::ToQString("单位代码："), this);
  code_ = new QComboBox(this);
  code_->setEditable(true);
  code_->lineEdit()->setMaxLength(18);
  code_->setEnabled(false);
  upId_ = new QComboBox(this);
  upId_->setEditable(true);
  upId_->lineEdit()->setMaxLength(18);
  summary_ = new QCheckBox(gbk::ToQString("是汇总单位"), this);
  for (QWidget *hidden : std::initializer_list<QWidget *>{codeLabel_, code_, upId_, summary_})
    hidden->hide();

  auto *grid = new QGridLayout;
  grid->addWidget(icon, 0, 0, 2, 1);
  grid->addWidget(prompt_, 0, 1, 1, 3);
  grid->addWidget(nameLabel_, 1, 1);
  grid->addWidget(name_, 1, 2, 1, 2);
  grid->addWidget(load_, 2, 1, 1, 2);
  grid->addWidget(drop_, 2, 3);
  grid->setColumnStretch(2, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(dontAsk_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(stop_);
  auto *page = new QVBoxLayout(this);
  page->addLayout(grid);
  page->addStretch(1);
  page->addLayout(buttons);

  for (const std::string &choice : ParentChoices(task, list))
    upId_->addItem(gbk::ToQString(choice));
  upId_->setEditText(gbk::ToQString(unit.UpId));
  summary_->setChecked(unit.BType == "9");
  // Code() reads this hidden box, so the unit's own code reaches the rule check and the result
  // through it.
  code_->setEditText(gbk::ToQString(unit.UserId));
  name_->addItem(gbk::ToQString(unit.UserName));
  // Must follow ParentChoices, which runs through the same list; GetUserName reads the record
  // found here. The list's name becomes item 1 and is preselected, while for a unit not found the
  // package's name stays the one offer.
  if (list.Locate(unit.UserId, unit.BType)) {
    name_->addItem(gbk::ToQString(list.GetUserName()));
    name_->setCurrentIndex(1);
  }
  prompt_->setText(gbk::ToQString("数据包中的单位名称(" + unit.UserName +
                                  ")与报表户清单中的内容不一致，请选择:"));

  // Radio buttons with the same parent exclude each other, so choosing drop_ also toggles load_
  // and one connection covers both.
  connect(load_, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // Leaves through done, past the checks in accept, with a result that differs from both Accepted
  // and Rejected.
  connect(stop_, &QPushButton::clicked, this, [this] { done(AbortResult); });
}

void TfrmDataPackageConflict::ChoiceChanged() {
  const bool on = load_->isChecked();
  // code_ is in the list but masked out, so it stays disabled whichever choice is made.
  for (QWidget *widget : std::initializer_list<QWidget *>{nameLabel_, name_, codeLabel_, code_})
    widget->setEnabled(on && widget != code_);
}

std::string TfrmDataPackageConflict::Name() const {
  return rtl::Trim(gbk::FromQString(name_->currentText()));
}

std::string TfrmDataPackageConflict::Code() const {
  return CodeOf(gbk::FromQString(code_->currentText()));
}

// Item 0 is the package's name and item 1 the list's. A typed third name is not found and gives 0
// too, so the index alone cannot tell it from the package's name.
int TfrmDataPackageConflict::ChoiceIndex() const {
  const int index = name_->findText(gbk::ToQString(Name()));
  return index < 0 ? 0 : index;
}

void TfrmDataPackageConflict::accept() {
  if (Name().empty()) {
    controls::ShowError(NoUnitNameText, this);
    return;
  }
  if (Code().empty()) {
    controls::ShowError(NoUnitCodeText, this);
    return;
  }
  // Without a task object there is no rule to apply. Blank rules and rules marked as warnings do
  // not hold the dialog up either.
  if (taskmodel::TTask *task = task_.GetTaskObject()) {
    const taskmodel::TTaskCheckItem rule = task->UnitCodeCheck();
    if (!rtl::Trim(rule.Text).empty() && !rule.IsWarning) {
      if (!CodeRulePasses(*task, rule.Text, Code(), parent_)) {
        controls::ShowError(taskmodel::UnitCodeAuditFailureText(*task, rule.Note), this);
        return;
      }
    }
  }
  QDialog::accept();
}

bool ResolveNameConflict(ITask &task, IUserList &list, load::TLoadUnit &unit, bool &ask,
                         int &choice, QWidget *owner) {
  if (!ask)
    return load::RememberedNameChoice(list, unit, choice);
  bool load = false;
  int result = 0;
  {
    TfrmDataPackageConflict form(task, list, unit, owner);
    result = common::widgets::RunDialog(form);
    // Read however the dialog was closed: ticking the box and then cancelling also ends the
    // questions, with choice left at -1.
    ask = !form.DontAskBox()->isChecked();
    if (result == QDialog::Accepted) {
      choice = form.ChoiceIndex();
      unit.UserId = form.Code();
      unit.UserName = form.Name();
      load = form.LoadChoice()->isChecked();
    }
  }
  // Closing the box any other way gives Rejected, which does not stop the run: load is still false
  // and just this unit is dropped.
  if (result == TfrmDataPackageConflict::AbortResult)
    throw rtl::Exception("");
  // -1 stands apart from the name indexes 0 and 1, and is what RememberedNameChoice receives for
  // the next unit once ask is false.
  if (!load)
    choice = -1;
  return load;
}

// The hook keeps the bare owner pointer, so the owner must live as long as the hook may be called.
load::TNameConflictEvent NameConflictDialog(QWidget *owner) {
  return [owner](ITask &task, IUserList &list, load::TLoadUnit &unit, bool &ask, int &choice) {
    return ResolveNameConflict(task, list, unit, ask, choice, owner);
  };
}

} // namespace exchange::wizards
