/*
 * Shows sheets of a task as a check list and hands back the ticked ones with their labels. The
 * constructor fills list_ and sheets_ in step, so row i stands for sheets_[i]; SetLabels and
 * Ticked rely on this, and the list must not be sorted or lose rows on its own. Ticked reads the
 * text on display, so the label kind chosen in the menu is also what the caller receives.
 * SelectSheets runs the dialog and passes the entries on after OK.
 */
#include "designer/formula/forms/select_sheets_form.h"

#include <QAction>
#include <QActionGroup>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/widgets/dialog_buttons.h"
#include "common/widgets/dialog_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"

namespace designer::formula::forms {

namespace {

QString SheetsText(std::string_view text) {
  return gbk::ToQString(text);
}

// A kind named in neither group is left out of the list. For example, skBasic is listed when
// analysisOnly is false and dropped when it is true, while skListQuery is listed in both cases.
bool Listed(int kind, bool analysisOnly) {
  const bool basic = kind == model::skBasic || kind == model::skVarLength;
  const bool analysis = kind == model::skStandardStat || kind == model::skGeneralStat ||
                        kind == model::skListQuery || kind == model::skHoriList ||
                        kind == model::skFloatStat;
  return analysis || (basic && !analysisOnly);
}

} // namespace

std::string SheetLabel(const model::TRPForm &sheet, TSheetLabel label) {
  std::string text = label == TSheetLabel::Alias        ? sheet.Report().Alias
                     : label == TSheetLabel::DetailName ? sheet.Report().DetailName
                                                        : sheet.SheetCode();
  // Trimming serves only the test: a label of blanks gives the code, but " A" is returned with its
  // blank.
  return rtl::Trim(text).empty() ? sheet.SheetCode() : text;
}

TselectPrintReports::TselectPrintReports(model::TRpProject &task, bool analysisOnly,
                                         const std::string &setting, QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TselectPrintReports"));
  setWindowTitle(SheetsText(setting));
  auto *layout = new QVBoxLayout(this);
  auto *heading = new QLabel(SheetsText(setting + "设置"), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  auto *line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  layout->addWidget(new QLabel(SheetsText("请选择你要应用" + setting + "的报表"), this));
  layout->addWidget(new QLabel(SheetsText("报表列表："), this));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("SheetList"));
  for (int i = 0; i < task.SheetCount(); ++i)
    if (model::TRPForm *sheet = task.Sheet(i); sheet && Listed(sheet->SheetKind(), analysisOnly)) {
      // The pointer and the row are added together to keep the indexes equal. The sheets are not
      // owned here, so they must outlive the dialog. The row gets its text later, from SetLabels.
      sheets_.push_back(sheet);
      auto *item = new QListWidgetItem(list_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Checked);
    }
  layout->addWidget(list_);

  auto *group = new QActionGroup(this);
  // The group is exclusive by Qt's default, so one entry is checked at a time. The inner lambda
  // takes label by value because it runs long after this call has returned, whereas menuEntry
  // itself may capture by reference as it is used only within the constructor.
  auto menuEntry = [&](const char *name, const char *caption, TSheetLabel label) {
    auto *action = new QAction(SheetsText(caption), list_);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, label] { SetLabels(label); });
    list_->addAction(action);
    return action;
  };
  byCode_ = menuEntry("Nshortname", "报表代号", TSheetLabel::Code);
  byAlias_ = menuEntry("NAlias", "报表简称", TSheetLabel::Alias);
  byDetailName_ = menuEntry("NDetailName", "详细名称", TSheetLabel::DetailName);
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto *row = new QHBoxLayout;
  auto *all = new QPushButton(SheetsText("全选"), this);
  all->setObjectName(QStringLiteral("BitBtn3"));
  auto *none = new QPushButton(SheetsText("全不选"), this);
  none->setObjectName(QStringLiteral("BitBtn2"));
  connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  layout->addLayout(row);
  ::common::widgets::AddOkCancelButtons(*this, *layout)->setDefault(true);
  // This has to follow the menu entries and the filled list, since it uses the three actions and
  // writes a text into each row.
  SetLabels(TSheetLabel::Alias);
  resize(360, 420);
}

void TselectPrintReports::SetLabels(TSheetLabel label) {
  // The marks are set here too because the call may come from code and not from the menu.
  // setChecked does not emit triggered, so this does not call SetLabels again.
  byCode_->setChecked(label == TSheetLabel::Code);
  byAlias_->setChecked(label == TSheetLabel::Alias);
  byDetailName_->setChecked(label == TSheetLabel::DetailName);
  for (std::size_t i = 0; i < sheets_.size(); ++i)
    list_->item(static_cast<int>(i))->setText(SheetsText(SheetLabel(*sheets_[i], label)));
}

void TselectPrintReports::TickAll(bool on) {
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<std::pair<std::string, model::TRPForm *>> TselectPrintReports::Ticked() const {
  std::vector<std::pair<std::string, model::TRPForm *>> ticked;
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const QListWidgetItem *item = list_->item(static_cast<int>(i));
    if (item->checkState() == Qt::Checked)
      ticked.emplace_back(gbk::FromQString(item->text()), sheets_[i]);
  }
  return ticked;
}

bool SelectSheets(model::TRpProject &task,
                  std::vector<std::pair<std::string, model::TRPForm *>> &list, bool analysisOnly,
                  const std::string &setting, QWidget *parent) {
  TselectPrintReports form(task, analysisOnly, setting, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // Entries already in the caller's list stay in front, and a sheet that is there already is added
  // a second time. Moving is fine because Ticked returns a fresh vector.
  for (auto &entry : form.Ticked())
    list.push_back(std::move(entry));
  return true;
}

} // namespace designer::formula::forms
