/*
 * Two tabbed dialogs collect what a calculation is to run over: periods, all or only the selected
 * units, and either checked reports or four indicator fields. Shared helpers build the list pages
 * and the unit page, and Info and Settings read the widgets back into plain structs. Each accept
 * tests the current entries and calls QDialog::accept only when none is refused, so a refusal
 * leaves the window open with the entries intact. The accumulation dialog has no accessor for
 * periods and units; they stay readable in its public widgets.
 */
#include "totals/forms/select_calc_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "totals/forms/batch_sum_form.h"
#include "units/forms/dialog_layout.h"

namespace totals {

namespace {

QString SelectCalcText(const char *text) {
  return gbk::ToQString(text);
}

void SetListChecked(QListWidget *list, bool on) {
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A page: its title, the list and "全选"/"全不选" below it.
QWidget *CheckListPage(const char *title, QListWidget *list, QWidget *parent) {
  // The list arrives with the dialog as its parent; adding it to this page's layout moves it under
  // the page. Both buttons connect with the list as context, so the connections end when the list
  // is destroyed.
  auto *page = new QWidget(parent);
  auto *all = new QPushButton(SelectCalcText("全选"), page);
  auto *none = new QPushButton(SelectCalcText("全不选"), page);
  QObject::connect(all, &QPushButton::clicked, list, [list] { SetListChecked(list, true); });
  QObject::connect(none, &QPushButton::clicked, list, [list] { SetListChecked(list, false); });
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(all);
  buttons->addWidget(none);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(SelectCalcText(title), page));
  layout->addWidget(list);
  layout->addLayout(buttons);
  return page;
}

// The "高级选项" page: every unit or the chosen ones.
QWidget *UnitChoicePage(bool selectedMany, QRadioButton *&all, QRadioButton *&chosen,
                        QWidget *parent) {
  // Hands the two radio buttons back through the reference parameters, which the dialogs bind to
  // their AllUnits and SelectedUnits members. Sharing the group box as parent makes the buttons
  // exclusive, so ticking one clears the other.
  auto *page = new QWidget(parent);
  auto *group = new QGroupBox(SelectCalcText("报表户"), page);
  all = new QRadioButton(SelectCalcText("计算全部报表户"), group);
  chosen = new QRadioButton(SelectCalcText("只计算选择报表户"), group);
  (selectedMany ? chosen : all)->setChecked(true);
  auto *inner = new QVBoxLayout(group);
  inner->addWidget(all);
  inner->addWidget(chosen);
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

// Starts with every period of the task ticked, so a clerk who changes nothing calculates them all.
TBBQCheckListBox *AllPeriodsList(const taskmodel::TTask &task, QWidget *parent) {
  auto *list = new TBBQCheckListBox(task.BbqKind, parent);
  for (int i = 0; i < task.BbqList.Count(); ++i)
    list->AddBbq(task.BbqList[i]);
  list->CheckAll();
  return list;
}

// "确定" and "取消" under the pages.
void PlaceSelectCalcButtons(QDialog &dialog, QTabWidget *pages) {
  auto *form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(pages);
  units::forms::LayOutFormDialog(dialog, form);
  dialog.resize(420, 360);
}

void ShowSelectCalcError(const std::string &text, QWidget *owner) {
  common::widgets::ShowMessageBox(text, "错误", lib::MB_OK | lib::MB_ICONERROR, owner);
}

} // namespace

// Reports are tested before periods: with both lists empty only the missing report is named, and
// the period text appears on the next try.
std::string CheckSelectCalcInfo(const TSelectCalcinfor &info) {
  if (info.Reports.empty())
    return SelectCalcNoReportText;
  if (info.Periods.empty())
    return SelectCalcNoPeriodText;
  return {};
}

TfrmSelectCalc::TfrmSelectCalc(const taskmodel::TTask &task, bool selectedMany, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(SelectCalcText("选择计算"));
  Pages = new QTabWidget(this);
  ReportList = new QListWidget(this);
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const std::string name = task.DataReports.Name(i);
    // The lookup can give null for a listed name; the caption is then empty, so a report A01 would
    // show as "A01 ()".
    const taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
    auto *item = new QListWidgetItem(
        gbk::ToQString(name + " (" + (report ? report->TitleByMode(2) : std::string()) + ")"),
        ReportList);
    // The label mixes name and caption, so the bare name is kept as item data, and Info returns
    // that instead of parsing the label.
    item->setData(Qt::UserRole, gbk::ToQString(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  PeriodList = AllPeriodsList(task, this);
  Pages->addTab(CheckListPage("选择要计算的报表", ReportList, Pages), SelectCalcText("选择报表"));
  Pages->addTab(CheckListPage("选择要计算的报表期", PeriodList, Pages), SelectCalcText("报表期"));
  Pages->addTab(UnitChoicePage(selectedMany, AllUnits, SelectedUnits, Pages),
                SelectCalcText("高级选项"));
  PlaceSelectCalcButtons(*this, Pages);
}

// Reports come back in list order, by name. One radio button is enough for the unit choice because
// the pair is exclusive.
TSelectCalcinfor TfrmSelectCalc::Info() const {
  TSelectCalcinfor info;
  for (int i = 0; i < ReportList->count(); ++i)
    if (ReportList->item(i)->checkState() == Qt::Checked)
      info.Reports.push_back(gbk::FromQString(ReportList->item(i)->data(Qt::UserRole).toString()));
  info.Periods = PeriodList->CheckedBbqs();
  info.SelectedUnitsOnly = SelectedUnits->isChecked();
  return info;
}

// Checks the same Info the caller will read afterwards, so an accepted dialog holds at least one
// report and one period.
void TfrmSelectCalc::accept() {
  const std::string refusal = CheckSelectCalcInfo(Info());
  if (!refusal.empty()) {
    ShowSelectCalcError(refusal, this);
    return;
  }
  QDialog::accept();
}

std::optional<TSelectCalcinfor> ShowSelectCalc(const taskmodel::TTask &task, bool selectedMany,
                                               QWidget *parent) {
  TfrmSelectCalc form(task, selectedMany, parent);
  if (common::widgets::RunDialog(form) != QDialog::Accepted)
    return std::nullopt;
  // The form is still alive here although its window has closed, so the widgets can be read.
  return form.Info();
}

// The calculator is kept by reference for the check in accept, so it must outlive the dialog. The
// four fields start from the given settings.
TfmcalcAccum::TfmcalcAccum(const taskmodel::TTask &task, const TcalcAccum &accum,
                           const TAccumulateSettings &settings, bool selectedMany, QWidget *parent)
    : QDialog(parent), accum_(accum) {
  setWindowTitle(SelectCalcText("计算累计值"));
  Pages = new QTabWidget(this);
  auto *page = new QWidget(Pages);
  auto edit = [page](const std::string &text) { return new QLineEdit(gbk::ToQString(text), page); };
  EdtThis = edit(settings.ThisTerm);
  EdtAccum = edit(settings.Accumulate);
  EdtThis1 = edit(settings.This1Term);
  EdtAvg = edit(settings.Avg);
  // Builds one titled box holding a pair of fields: the current-term indicator first, the result
  // indicator second. The form layout moves the edits from the page into the box.
  auto group = [page](const char *title, QLineEdit *first, const char *second, QLineEdit *other) {
    auto *box = new QGroupBox(SelectCalcText(title), page);
    auto *form = new QFormLayout(box);
    form->addRow(SelectCalcText("本期指标："), first);
    form->addRow(SelectCalcText(second), other);
    return box;
  };
  auto *layout = new QVBoxLayout(page);
  layout->addWidget(group("求累计和", EdtThis, "和指标：", EdtAccum));
  layout->addWidget(group("求累计平均值", EdtThis1, "平均指标：", EdtAvg));
  layout->addStretch();
  // The index is kept so that accept can return to this page when an indicator is refused.
  settingsPage_ = Pages->addTab(page, SelectCalcText("设置指标"));
  PeriodList = AllPeriodsList(task, this);
  Pages->addTab(CheckListPage("选择要计算的报表期", PeriodList, Pages), SelectCalcText("报表期"));
  Pages->addTab(UnitChoicePage(selectedMany, AllUnits, SelectedUnits, Pages),
                SelectCalcText("高级选项"));
  // Opens on the period page, the second tab added. The literal 1 here and in accept depends on
  // that tab order.
  Pages->setCurrentIndex(1);
  PlaceSelectCalcButtons(*this, Pages);
}

// The values are given by position: current term and its sum, then current term and its average.
// Reordering them would swap indicators without any compile error, since all four are strings.
TAccumulateSettings TfmcalcAccum::Settings() const {
  return {gbk::FromQString(EdtThis->text()), gbk::FromQString(EdtAccum->text()),
          gbk::FromQString(EdtThis1->text()), gbk::FromQString(EdtAvg->text())};
}

// Indicators are checked before periods. A refused indicator arrives as an rtl::Exception whose
// message is shown to the clerk; exceptions of other types are not caught here.
void TfmcalcAccum::accept() {
  try {
    accum_.CheckIndicators(Settings());
  } catch (const rtl::Exception &e) {
    // The page is switched before the message box opens, so the fields in question are already in
    // view behind it.
    Pages->setCurrentIndex(settingsPage_);
    ShowSelectCalcError(e.Message, this);
    return;
  }
  if (PeriodList->CheckedBbqs().empty()) {
    Pages->setCurrentIndex(1);
    ShowSelectCalcError(AccumulateNoPeriodText, this);
    return;
  }
  QDialog::accept();
}

} // namespace totals
