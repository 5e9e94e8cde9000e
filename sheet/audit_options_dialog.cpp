/*
 * Runs a two-page dialog over a private copy of the audit options. Page one's widgets are filled
 * by ShowControls and read by ReadControls, and each toggle that affects the enabling rules passes
 * through UpdateControls. NextPage turns the page-one choices into a tree of formulas, which
 * TickedAudits later reads back from the item data. Only accept writes to the reports and to
 * options_, and EditAuditOptions copies the result to the caller after that.
 */
#include "sheet/audits/frm_get_check_option.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/reports/report.h"

namespace sheet {

namespace {

// The first role has two meanings: on a report node it holds the report pointer, on a formula node
// the index in that report's AuditItems. The tag role is set on formula nodes only.
constexpr int kOptionIndexRole = Qt::UserRole;
constexpr int kOptionTagRole = Qt::UserRole + 1;

QPushButton *OptionButton(const char *text, QBoxLayout *row) {
  auto *button = new QPushButton(gbk::ToQString(text));
  row->addWidget(button);
  return button;
}

} // namespace

TfrmGEtCheckOption::TfrmGEtCheckOption(const sheet::model::TAuditRunOptions &options,
                                       std::vector<taskmodel::TReport *> reports,
                                       taskmodel::TReport *current, QWidget *parent)
    : QDialog(parent), options_(options), reports_(std::move(reports)), current_(current) {
  setWindowTitle(gbk::ToQString(DetailedAuditCaption));
  pages_ = new QStackedWidget;

  // Page one: levels, scope and units.
  auto *first = new QWidget;
  auto *firstLayout = new QVBoxLayout(first);
  firstLayout->addWidget(new QLabel(gbk::ToQString("请选择审核范围和级次")));
  firstLayout->addWidget(new QLabel(gbk::ToQString("系统随后将根据设置进行审核")));
  auto *levels = new QGroupBox(gbk::ToQString("审核级次"));
  auto *levelRows = new QVBoxLayout(levels);
  auto *errorRow = new QHBoxLayout;
  // The spin box stands where the design text "审核1到         级" leaves
  // its blanks.
  error_ = new QCheckBox(gbk::ToQString("审核1到"));
  maxLevel_ = new QSpinBox;
  // setValue clamps to this range, so a record with level 7 is shown as 5 and also read back as 5.
  maxLevel_->setRange(1, 5);
  errorRow->addWidget(error_);
  errorRow->addWidget(maxLevel_);
  errorRow->addWidget(new QLabel(gbk::ToQString("级")));
  errorRow->addStretch(1);
  levelRows->addLayout(errorRow);
  warning_ = new QCheckBox(gbk::ToQString("合理性审核"));
  levelRows->addWidget(warning_);
  auto *scope = new QGroupBox(gbk::ToQString("审核范围"));
  auto *scopeRows = new QVBoxLayout(scope);
  inner_ = new QCheckBox(gbk::ToQString("表内审核"));
  inter_ = new QCheckBox(gbk::ToQString("表间审核"));
  onlyCurrent_ = new QRadioButton(gbk::ToQString("当前表"));
  allReports_ = new QRadioButton(gbk::ToQString("全套表"));
  for (QWidget *w : std::initializer_list<QWidget *>{inner_, inter_, onlyCurrent_, allReports_})
    scopeRows->addWidget(w);
  // The choice of reports comes from the caller only.
  onlyCurrent_->hide();
  // Though hidden, the two buttons still carry OnlyCurrent from ShowControls to ReadControls, so
  // they can't be dropped without another place for that value.
  allReports_->hide();
  auto *units = new QGroupBox(gbk::ToQString("报表户设置"));
  auto *unitRows = new QVBoxLayout(units);
  allUnits_ = new QRadioButton(gbk::ToQString("审核全部报表户"));
  selectedUnits_ = new QRadioButton(gbk::ToQString("审核选择的报表户"));
  selectedUnits_->setChecked(true);
  unitRows->addWidget(allUnits_);
  unitRows->addWidget(selectedUnits_);
  firstLayout->addWidget(levels);
  firstLayout->addWidget(scope);
  firstLayout->addWidget(units);
  auto *firstButtons = new QHBoxLayout;
  firstButtons->addStretch(1);
  QPushButton *next = OptionButton("下一步", firstButtons);
  firstLayout->addLayout(firstButtons);

  // Page two: the offered formulas.
  auto *second = new QWidget;
  auto *secondLayout = new QVBoxLayout(second);
  secondLayout->addWidget(new QLabel(gbk::ToQString("请选择审核公式")));
  secondLayout->addWidget(new QLabel(gbk::ToQString("系统随后将根据设置您选择的审核公式进行审核")));
  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  secondLayout->addWidget(tree_, 1);
  auto *secondButtons = new QHBoxLayout;
  QPushButton *all = OptionButton("全选", secondButtons);
  QPushButton *none = OptionButton("全不选", secondButtons);
  secondButtons->addStretch(1);
  QPushButton *back = OptionButton("上一步", secondButtons);
  QPushButton *start = OptionButton("开始", secondButtons);
  start->setDefault(true);
  secondLayout->addLayout(secondButtons);

  pages_->addWidget(first);
  pages_->addWidget(second);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch(1);
  QPushButton *cancel = OptionButton("取消", bottom);
  layout->addLayout(bottom);

  // Only these four rerun the enabling rules; the inner, inter, level and unit choices are simply
  // read when needed.
  for (QAbstractButton *b :
       std::initializer_list<QAbstractButton *>{error_, warning_, onlyCurrent_, allReports_})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateControls(); });
  connect(next, &QPushButton::clicked, this, [this] { NextPage(); });
  connect(back, &QPushButton::clicked, this, [this] { PreviousPage(); });
  connect(all, &QPushButton::clicked, this, [this] { TickAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { TickAll(false); });
  connect(start, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Must come after all widgets exist, since ShowControls touches nearly every one of page one's.
  SetControls();
  pages_->setCurrentIndex(0);
}

// ScopeEnabled and MaxLevelEnabled are not read from the widgets; UpdateControls passes the result
// through UpdateAuditOptionControls before showing it.
sheet::model::TAuditOptionControls TfrmGEtCheckOption::ReadControls() const {
  sheet::model::TAuditOptionControls c;
  c.OnlyCurrent = onlyCurrent_->isChecked();
  c.Inner = inner_->isChecked();
  c.Inter = inter_->isChecked();
  c.Warning = warning_->isChecked();
  c.Error = error_->isChecked();
  c.MaxLevel = maxLevel_->value();
  c.AllUnits = allUnits_->isChecked();
  return c;
}

void TfrmGEtCheckOption::ShowControls(const sheet::model::TAuditOptionControls &c) {
  // Each setter below can emit toggled. Without this flag the first one would start UpdateControls
  // on half-filled controls and write that mixture back over the values still to come.
  updating_ = true;
  onlyCurrent_->setChecked(c.OnlyCurrent);
  // Both radio buttons of a pair are set because Qt ignores unchecking the checked button of an
  // exclusive group; checking its partner is what switches them.
  allReports_->setChecked(!c.OnlyCurrent);
  inner_->setChecked(c.Inner);
  inter_->setChecked(c.Inter);
  warning_->setChecked(c.Warning);
  error_->setChecked(c.Error);
  maxLevel_->setValue(c.MaxLevel);
  allUnits_->setChecked(c.AllUnits);
  selectedUnits_->setChecked(!c.AllUnits);
  inner_->setEnabled(c.ScopeEnabled);
  inter_->setEnabled(c.ScopeEnabled);
  maxLevel_->setEnabled(c.MaxLevelEnabled);
  updating_ = false;
}

void TfrmGEtCheckOption::SetControls() {
  ShowControls(sheet::model::AuditOptionControls(options_));
}

void TfrmGEtCheckOption::UpdateControls() {
  if (updating_)
    return;
  sheet::model::TAuditOptionControls c = ReadControls();
  sheet::model::UpdateAuditOptionControls(c);
  ShowControls(c);
}

// Starts from the stored record and leaves options_ unchanged, so it can be called on either page,
// as NextPage and accept do.
sheet::model::TAuditRunOptions TfrmGEtCheckOption::GetOptions() const {
  return AuditOptionsFromControls(ReadControls(), options_);
}

bool TfrmGEtCheckOption::NextPage() {
  const sheet::model::TAuditRunOptions options = GetOptions();
  std::vector<taskmodel::TReport *> reports = reports_;
  // With no current report this gives an empty list, not a fallback to all reports.
  if (options.OnlyCurrentReport)
    reports = current_ ? std::vector<taskmodel::TReport *>{current_}
                       : std::vector<taskmodel::TReport *>{};
  const std::vector<sheet::model::TReportAudits> offer =
      sheet::model::BuildAuditCollection(options, reports);
  // Tested before the tree is cleared, so a refused step leaves the earlier tree as it was.
  if (offer.empty()) {
    controls::ShowError(sheet::model::NoMatchingAuditText, this);
    return false;
  }
  // The tree is rebuilt on each pass, so ticks removed before going back to page one are lost and
  // every formula is ticked again.
  tree_->clear();
  const QIcon reportIcon = style()->standardIcon(QStyle::SP_FileIcon);
  const QIcon formulaIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  for (const sheet::model::TReportAudits &entry : offer) {
    std::string caption = entry.Report->Name;
    if (!entry.Report->Alias.empty())
      caption += "(" + entry.Report->Alias + ")";
    auto *node = new QTreeWidgetItem(tree_, {gbk::ToQString(caption)});
    node->setIcon(0, reportIcon);
    // The bare pointer is turned back into a report by TickedAudits, so the reports must outlive
    // the dialog.
    node->setData(0, kOptionIndexRole,
                  QVariant::fromValue(reinterpret_cast<quintptr>(entry.Report)));
    // With auto-tristate the node takes its state from its children: of three formulas with one
    // unticked, it shows partly checked. That is why no check state is set on the node itself.
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    for (int index : entry.Items) {
      const taskmodel::TAuditItem &item = *entry.Report->AuditItems.At(index);
      auto *child = new QTreeWidgetItem(node, {gbk::ToQString(item.note)});
      child->setIcon(0, formulaIcon);
      child->setData(0, kOptionIndexRole, index);
      child->setData(0, kOptionTagRole, gbk::ToQString(item.audittag));
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Checked);
    }
  }
  tree_->expandAll();
  pages_->setCurrentIndex(1);
  return true;
}

void TfrmGEtCheckOption::PreviousPage() {
  pages_->setCurrentIndex(0);
}

// Setting the report nodes is enough, as auto-tristate hands the state down to their formulas.
void TfrmGEtCheckOption::TickAll(bool ticked) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i)
    tree_->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// A report with nothing ticked still gets an entry, with empty Items.
std::vector<sheet::model::TReportAudits> TfrmGEtCheckOption::TickedAudits() const {
  std::vector<sheet::model::TReportAudits> ticked;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *node = tree_->topLevelItem(i);
    sheet::model::TReportAudits entry;
    entry.Report =
        reinterpret_cast<taskmodel::TReport *>(node->data(0, kOptionIndexRole).value<quintptr>());
    for (int k = 0; k < node->childCount(); ++k) {
      const QTreeWidgetItem *child = node->child(k);
      if (child->checkState(0) != Qt::Checked)
        continue;
      const std::string tag = gbk::FromQString(child->data(0, kOptionTagRole).toString());
      int index = child->data(0, kOptionIndexRole).toInt();
      const taskmodel::TAuditItemList &items = entry.Report->AuditItems;
      // The stored index counts only while the same tag sits there. If a formula offered at index
      // 4 has since moved to 2, the tag lookup returns 2; a tag no longer found gives a negative
      // index and is dropped. The count is tested first so that At is not called past the end.
      if (index >= items.Count() || !gbk::SameText(items.At(index)->audittag, tag))
        index = items.IndexOfTag(tag);
      if (index >= 0)
        entry.Items.push_back(index);
    }
    ticked.push_back(std::move(entry));
  }
  return ticked;
}

void TfrmGEtCheckOption::accept() {
  std::vector<sheet::model::TReportAudits> ticked = TickedAudits();
  std::vector<taskmodel::TReport *> reports = reports_;
  // The current report may be missing from the task's list, yet page two can offer it, so it joins
  // the reports handed to ApplyTickedAudits.
  if (current_ && std::find(reports.begin(), reports.end(), current_) == reports.end())
    reports.push_back(current_);
  const sheet::model::TAuditRunOptions options = GetOptions();
  if (!sheet::model::ApplyTickedAudits(reports, ticked)) {
    controls::ShowError(sheet::model::NoAuditTickedText, this);
    return;
  }
  // Stored only after the ticks were applied, so a refused start leaves the record unedited and
  // the dialog open.
  options_ = options;
  QDialog::accept();
}

// A dialog shown again starts on page one, whichever page it was left on.
void TfrmGEtCheckOption::showEvent(QShowEvent *event) {
  pages_->setCurrentIndex(0);
  QDialog::showEvent(event);
}

// On any result but Accepted the caller's record is untouched. `current` may be null, as NextPage
// and accept both test it.
bool EditAuditOptions(sheet::model::TAuditRunOptions &options,
                      const std::vector<taskmodel::TReport *> &reports,
                      taskmodel::TReport *current, QWidget *parent) {
  TfrmGEtCheckOption dialog(options, reports, current, parent);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  options = dialog.Options();
  return true;
}

} // namespace sheet
