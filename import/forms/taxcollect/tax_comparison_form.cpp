/*
 * Compares an outside tax file with the open task's units and lets the user inspect, export or
 * write back the differences. TManageTaxDataModel holds the file, the indicator lists, the
 * tolerance and the current view around a Comparison; SetFile must come before Open, which builds
 * the rows. The window pulls the view's row indices into shown_ and fills two parallel grids from
 * them, and details, write-back and export go through shown_ to reach the comparison's rows.
 * Indicator choices made in the tick-list dialog are kept as text files in the task's resource
 * folder and read back by the next SetFile.
 */
#include "import/forms/taxcollect/tax_comparison_form.h"

#include <QBrush>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"

namespace import {

namespace {

// Both arrays are indexed by the view number, so their orders must stay matched: view 1 is the
// differing rows in each, and CanExport tests for that very number.
constexpr const char *kViewTexts[] = {"对比成功的企业", "对比不成功的企业",
                                      "征管数据本期缺少的企业", "Molv本期缺少的企业"};
constexpr const char *kViewOptions[] = {ComparedAgreeing, ComparedDiffering, OnlyInTask,
                                        OnlyInSource};

// Splits at "\n" and trims each line, which also removes the "\r" that KeepList writes; blank
// lines are dropped. "A\r\n\r\nB" gives A and B, so a last line without a line end still counts.
std::vector<std::string> LinesOf(const std::string &text) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = rtl::Trim(std::string_view(text).substr(from, end - from));
    if (!line.empty())
      lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// The source's header columns with "_" read as "->", ID and NAME left out.
std::vector<std::string> HeaderCandidates(const std::string &file) {
  // A file that cannot be read counts as empty text and gives no candidates instead of an error.
  const std::string text = fs::ReadFile(file).value_or("");
  const std::vector<std::string> lines = LinesOf(text);
  std::vector<std::string> candidates;
  if (lines.empty())
    return candidates;
  // One tab anywhere in the first non-blank line makes the header tab-separated; otherwise it is
  // split at commas.
  const char separator = lines[0].find('\t') != std::string::npos ? '\t' : ',';
  for (std::size_t from = 0; from <= lines[0].size();) {
    std::size_t end = lines[0].find(separator, from);
    if (end == std::string::npos)
      end = lines[0].size();
    std::string name = rtl::UpperCase(rtl::Trim(lines[0].substr(from, end - from)));
    from = end + 1;
    if (name.empty() || name == "ID" || name == "NAME")
      continue;
    // The search resumes two characters on, past the inserted "->". "ZB_A_1" becomes "ZB->A_1" and
    // then "ZB->A->1".
    for (std::size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 2))
      name.replace(at, 1, "->");
    candidates.push_back(name);
  }
  return candidates;
}

QTableWidgetItem *Item(const std::string &text) {
  auto *item = new QTableWidgetItem(gbk::ToQString(text));
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

} // namespace

TManageTaxDataModel::TManageTaxDataModel(taskmodel::TTask &task, calc::TTaskReportTables &tables)
    : Comparison(task, tables), task_(task) {
  // The text last used with this task, stored there by Open; a task without one starts at 0.01.
  ToleranceText = task.TaskUseInfo().ValueOf(ToleranceKey);
  if (ToleranceText.empty())
    ToleranceText = "0.01";
}

const char *TManageTaxDataModel::ViewText(int view) {
  return kViewTexts[std::clamp(view, 0, 3)];
}

const char *TManageTaxDataModel::ViewOption(int view) {
  return kViewOptions[std::clamp(view, 0, 3)];
}

// Reads a kept indicator list and narrows the candidates to it, in the file's order but with the
// candidates' spelling. With candidates A and ZB->B, a file holding "zb->b" and "C" gives just
// ZB->B. A missing, empty or wholly unmatched file yields all candidates; found is false only when
// the file could not be read.
std::vector<std::string> TManageTaxDataModel::KeptList(const char *name,
                                                       const std::vector<std::string> &candidates,
                                                       bool &found) const {
  const std::optional<std::string> text = fs::ReadFile(task_.Paths().ResourcePath() + "\\" + name);
  found = text.has_value();
  std::vector<std::string> kept;
  for (const std::string &line : LinesOf(text.value_or("")))
    for (const std::string &candidate : candidates)
      if (rtl::SameText(line, candidate)) {
        kept.push_back(candidate);
        break;
      }
  return kept.empty() ? candidates : kept;
}

void TManageTaxDataModel::SetFile(const std::string &file) {
  File = file;
  Candidates.clear();
  Compared.clear();
  WriteBack.clear();
  // An xBase source compares and writes back every indicator it has.
  if (rtl::UpperCase(file).ends_with(".DBF"))
    return;
  Candidates = HeaderCandidates(file);
  const std::vector<std::string> &candidates = Candidates;
  bool found = false;
  Compared = KeptList(ComparedListFileName, candidates, found);
  WriteBack = KeptList(WriteBackListFileName, candidates, found);
  // found now speaks of the write-back list, as the second call overwrote it. Without that file,
  // write-back follows the compared set: if Compared is just ZB->A, so is WriteBack. An existing
  // file, even one that matches nothing, stops this fallback.
  if (!found)
    WriteBack = Compared;
}

// Throws when the file is missing, before the tolerance is stored in the task. Otherwise it
// compares for the task's current Bbq and returns Build's answer; the rows are then read from
// Comparison.
bool TManageTaxDataModel::Open() {
  if (!fs::FileExists(File))
    throw rtl::Exception("文件名:" + fs::ShownPath(File) + "不存在!");
  task_.TaskUseInfo().SetValue(ToleranceKey, ToleranceText);
  double tolerance = 0.01;
  // Text that is no number, such as "abc", compares with 0.01; the assignment overrides whatever
  // the failed parse left in tolerance.
  if (!rtl::TryStrToFloat(rtl::Trim(ToleranceText), tolerance))
    tolerance = 0.01;
  Comparison.Tolerance = tolerance;
  Comparison.Compared = Compared;
  return Comparison.Build(task_.Context().CurrentBbq, File);
}

// View 1 holds the units that were compared and differ, which are the rows export and write-back
// are meant for.
bool TManageTaxDataModel::CanExport() const {
  return View == 1 && !ViewRows().empty();
}

// Adds to the export conditions a login that may write and a context whose IsSameUnitDataSet is
// false. The check lives in the state of the write-back buttons, so a new caller of WriteBackRows
// has to ask here first.
bool TManageTaxDataModel::CanWriteBack() const {
  return CanExport() && !task_.IsReadonlyLogin() && !task_.Context().IsSameUnitDataSet();
}

// rows are indices into Comparison.Rows, as ViewRows gives them, not row numbers of a grid.
void TManageTaxDataModel::WriteBackRows(const std::vector<int> &rows) {
  Comparison.WriteBack(rows, WriteBack);
}

// Lists a row's differences for display. When the unit exists on one side, each field is listed
// with "缺" for the other; when both exist, just the fields that Differs reports. Two placeholder
// results, "空" for a row without Bbq or UserId and "对比成功" for one without differences, keep the
// list from being empty.
std::vector<TDetailItem> TManageTaxDataModel::DetailsOf(const TComparisonRow &row) const {
  if (rtl::Trim(row.Bbq).empty() || rtl::Trim(row.UserId).empty())
    return {{"对比结果", "空", "空", false}};
  const auto valueOf = [](const std::map<std::string, std::string> &values,
                          const std::string &field) {
    const auto it = values.find(field);
    return it == values.end() ? std::string() : it->second;
  };
  std::vector<TDetailItem> items;
  for (const TComparisonField &field : Comparison.Fields) {
    const std::string title = field.Cell->TitleOrFieldName();
    const std::string source = valueOf(row.Source, field.Field);
    const std::string task = valueOf(row.Task, field.Field);
    if (row.Option == OnlyInTask)
      items.push_back({title, "缺", task, true});
    else if (row.Option == OnlyInSource)
      items.push_back({title, source, "缺", true});
    else if (Differs(row, field))
      items.push_back({title, source, task, true});
  }
  if (items.empty())
    items.push_back({"对比结果", "对比成功", "对比成功", false});
  return items;
}

// Writes one reference per line for KeptList to read. On a read-only login nothing is written, so
// a choice lasts only as long as the model that holds it.
void TManageTaxDataModel::KeepList(const char *name, const std::vector<std::string> &list) const {
  if (task_.IsReadonlyLogin())
    return;
  std::string text;
  for (const std::string &reference : list)
    text += reference + "\r\n";
  fs::ForceDirectories(task_.Paths().ResourcePath());
  fs::ReplaceFile(task_.Paths().ResourcePath() + "\\" + name, text);
}

TfrmZBSelect::TfrmZBSelect(const taskmodel::TTask &task, const std::vector<std::string> &candidates,
                           const std::vector<std::string> &chosen, const std::string &title,
                           QWidget *owner)
    : QDialog(owner) {
  setWindowTitle(gbk::ToQString(title.empty() ? "指标选择" : title));
  auto *layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  const taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  for (const std::string &reference : candidates) {
    // Without a unit report or a matching cell the bare reference serves as the caption too, so
    // the candidate can still be ticked.
    const taskmodel::TDataCell *cell = units ? units->DataCellByRef(reference) : nullptr;
    const std::string caption = cell ? cell->TitleOrFieldName() : reference;
    auto *item = new QListWidgetItem(gbk::ToQString(reference + "  " + caption), list_);
    // The visible text is reference plus caption, so the plain reference rides along in UserRole,
    // where Ticked reads it.
    item->setData(Qt::UserRole, gbk::ToQString(reference));
    const bool ticked = std::any_of(chosen.begin(), chosen.end(), [&](const std::string &one) {
      return rtl::SameText(one, reference);
    });
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list_, 1);
  auto *buttons = new QHBoxLayout;
  auto *all = new QPushButton(gbk::ToQString("全选"), this);
  auto *none = new QPushButton(gbk::ToQString("全不选"), this);
  auto *ok = new QPushButton(gbk::ToQString("确定"), this);
  auto *cancel = new QPushButton(gbk::ToQString("取消"), this);
  for (QPushButton *button : {all, none})
    buttons->addWidget(button);
  buttons->addStretch();
  for (QPushButton *button : {ok, cancel})
    buttons->addWidget(button);
  layout->addLayout(buttons);
  const auto tick = [this](Qt::CheckState state) {
    for (int i = 0; i < list_->count(); ++i)
      list_->item(i)->setCheckState(state);
  };
  connect(all, &QPushButton::clicked, this, [tick] { tick(Qt::Checked); });
  connect(none, &QPushButton::clicked, this, [tick] { tick(Qt::Unchecked); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(360, 420);
}

std::vector<std::string> TfrmZBSelect::Ticked() const {
  std::vector<std::string> ticked;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked)
      ticked.push_back(gbk::FromQString(list_->item(i)->data(Qt::UserRole).toString()));
  return ticked;
}

// chosen is both the initial ticks and the result; a cancel leaves it as it was, while an accepted
// dialog may leave it empty.
bool ShowZbSelect(const taskmodel::TTask &task, const std::string &title,
                  const std::vector<std::string> &candidates, std::vector<std::string> &chosen,
                  QWidget *owner) {
  TfrmZBSelect dialog(task, candidates, chosen, title, owner);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  chosen = dialog.Ticked();
  return true;
}

// Decides both the red marking and what DetailsOf lists. A field outside the compared set does not
// differ, whatever its values; a value absent from either map goes to Agrees as empty text.
bool TManageTaxDataModel::Differs(const TComparisonRow &row, const TComparisonField &field) const {
  if (!Comparison.IsCompared(field))
    return false;
  const auto source = row.Source.find(field.Field);
  const auto task = row.Task.find(field.Field);
  return !Comparison.Agrees(field, source == row.Source.end() ? "" : source->second,
                            task == row.Task.end() ? "" : task->second);
}

TfrmManageTaxData::TfrmManageTaxData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                     QWidget *owner)
    : QDialog(owner), model_(task, tables) {
  setWindowTitle(gbk::ToQString("征管数据对比"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(gbk::ToQString("显示方式："), this));
  views_ = new QComboBox(this);
  for (int view = 0; view < 4; ++view)
    views_->addItem(gbk::ToQString(TManageTaxDataModel::ViewText(view)));
  top->addWidget(views_);
  count_ = new QLabel(this);
  top->addWidget(count_);
  top->addStretch();
  top->addWidget(new QLabel(gbk::ToQString("误差范围:"), this));
  tolerance_ = new QLineEdit(gbk::ToQString(model_.ToleranceText), this);
  tolerance_->setMaximumWidth(80);
  top->addWidget(tolerance_);
  top->addWidget(new QLabel(gbk::ToQString("万元"), this));
  layout->addLayout(top);
  layout->addWidget(new QLabel(gbk::ToQString("Molv数据："), this));
  taskGrid_ = new QTableWidget(this);
  layout->addWidget(taskGrid_, 1);
  layout->addWidget(new QLabel(gbk::ToQString("征管数据："), this));
  sourceGrid_ = new QTableWidget(this);
  // selectedRows reports rows selected across all columns, so whole-row selection is what makes a
  // single click count for WriteBackSelected.
  sourceGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(sourceGrid_, 1);
  auto *buttons = new QHBoxLayout;
  auto *again = new QPushButton(gbk::ToQString("重新比对"), this);
  writeBack_ = new QPushButton(gbk::ToQString("回写选择行"), this);
  writeBackAll_ = new QPushButton(gbk::ToQString("回写全部"), this);
  export_ = new QPushButton(gbk::ToQString("导出Excel"), this);
  auto *close = new QPushButton(gbk::ToQString("关闭"), this);
  compareSet_ = new QPushButton(gbk::ToQString("对比指标设置"), this);
  writeBackSet_ = new QPushButton(gbk::ToQString("回写指标设置"), this);
  for (QPushButton *button :
       {again, writeBack_, writeBackAll_, export_, compareSet_, writeBackSet_})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // The two grids scroll together.
  connect(taskGrid_->horizontalScrollBar(), &QScrollBar::valueChanged,
          sourceGrid_->horizontalScrollBar(), &QScrollBar::setValue);
  // The mutual link does not loop, because a scroll bar emits valueChanged only when its value
  // really changes.
  connect(sourceGrid_->horizontalScrollBar(), &QScrollBar::valueChanged,
          taskGrid_->horizontalScrollBar(), &QScrollBar::setValue);
  connect(taskGrid_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { ShowDetails(row); });
  connect(views_, &QComboBox::currentIndexChanged, this, [this](int view) { ShowView(view); });
  connect(again, &QPushButton::clicked, this, [this] { Compare(); });
  connect(writeBack_, &QPushButton::clicked, this, [this] { WriteBackSelected(); });
  connect(writeBackAll_, &QPushButton::clicked, this, [this] { WriteBackAll(); });
  connect(export_, &QPushButton::clicked, this, [this] { ExportExcel(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(compareSet_, &QPushButton::clicked, this, [this] { ChooseCompared(); });
  connect(writeBackSet_, &QPushButton::clicked, this, [this] { ChooseWriteBack(); });
  // The box already stands at 0 from the first addItem, so this change fires ShowView and fills
  // the still empty grids. It must come after the connections and after the widgets that Fill
  // touches.
  views_->setCurrentIndex(1);
  resize(900, 600);
}

// Takes the tolerance text from the box, runs the comparison again and redraws the current view. A
// failure does not stop the redraw, so shown_ and the buttons are matched again to what Comparison
// holds.
void TfrmManageTaxData::Compare() {
  model_.ToleranceText = gbk::FromQString(tolerance_->text());
  bool built = false;
  try {
    built = model_.Open();
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
  if (!built)
    controls::ShowInfo("导入征管数据不成功", this);
  ShowView(views_->currentIndex());
}

// The compared set decides which rows agree, so a new choice is saved and the comparison is run
// again at once. A cancelled dialog changes nothing.
void TfrmManageTaxData::ChooseCompared() {
  std::vector<std::string> chosen = model_.Compared;
  if (!ShowZbSelect(model_.Comparison.Task(), "请选择比对指标", model_.Comparison.Candidates,
                    chosen, this))
    return;
  model_.Compared = chosen;
  model_.KeepList(ComparedListFileName, chosen);
  Compare();
}

// Needs no new comparison: this list is used when rows are written back, not when they are built.
void TfrmManageTaxData::ChooseWriteBack() {
  std::vector<std::string> chosen = model_.WriteBack;
  if (!ShowZbSelect(model_.Comparison.Task(), "请选择回写指标", model_.Comparison.Candidates,
                    chosen, this))
    return;
  model_.WriteBack = chosen;
  model_.KeepList(WriteBackListFileName, chosen);
}

void TfrmManageTaxData::ShowDetails(int gridRow) {
  if (gridRow < 0 || gridRow >= static_cast<int>(shown_.size()))
    return;
  // shown_ turns the grid row into an index of Comparison.Rows: if shown_ is {4, 9}, a
  // double-click on grid row 1 opens Rows[9].
  const TComparisonRow &row = model_.Comparison.Rows[static_cast<std::size_t>(shown_[gridRow])];
  const std::vector<TDetailItem> items = model_.DetailsOf(row);
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("TfrmshowDbDetail"));
  dialog.setWindowTitle(gbk::ToQString("对比详细信息"));
  auto *layout = new QVBoxLayout(&dialog);
  auto *grid = new QTableWidget(static_cast<int>(items.size()), 3, &dialog);
  grid->setHorizontalHeaderLabels({gbk::ToQString(row.UserId + "(" + row.UserName + ")"),
                                   gbk::ToQString("征管数据"), gbk::ToQString("Molv数据")});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const int at = static_cast<int>(i);
    grid->setItem(at, 0, Item(items[i].Title));
    QTableWidgetItem *source = Item(items[i].Source);
    if (items[i].Differs)
      source->setForeground(QBrush(Qt::red));
    grid->setItem(at, 1, source);
    grid->setItem(at, 2, Item(items[i].Task));
  }
  grid->resizeColumnsToContents();
  layout->addWidget(grid);
  dialog.resize(grid->horizontalHeader()->length() + 60, 300);
  common::widgets::RunDialog(dialog);
}

void TfrmManageTaxData::ShowView(int view) {
  model_.View = view;
  Fill();
}

void TfrmManageTaxData::Fill() {
  const TTaxComparison &comparison = model_.Comparison;
  // Refreshed together with the grids, so that grid row r and shown_[r] name the same unit until
  // the next Fill; the row handlers rely on it.
  shown_ = model_.ViewRows();
  count_->setText(gbk::ToQString("共" + std::to_string(shown_.size()) + "户"));
  QStringList taskHeads{gbk::ToQString("所属局"), gbk::ToQString("代码"), gbk::ToQString("名称")};
  QStringList sourceHeads = taskHeads;
  for (const TComparisonField &field : comparison.Fields) {
    const QString title = gbk::ToQString(field.Cell->TitleOrFieldName());
    taskHeads << title;
    sourceHeads << title;
  }
  for (QTableWidget *grid : {taskGrid_, sourceGrid_}) {
    grid->clear();
    grid->setRowCount(static_cast<int>(shown_.size()));
    grid->setColumnCount(static_cast<int>(taskHeads.size()));
  }
  taskGrid_->setHorizontalHeaderLabels(taskHeads);
  sourceGrid_->setHorizontalHeaderLabels(sourceHeads);
  for (std::size_t r = 0; r < shown_.size(); ++r) {
    const TComparisonRow &row = comparison.Rows[static_cast<std::size_t>(shown_[r])];
    const int at = static_cast<int>(r);
    taskGrid_->setItem(at, 0, Item(row.UpName));
    taskGrid_->setItem(at, 1, Item(row.UserId));
    taskGrid_->setItem(at, 2, Item(row.UserName));
    sourceGrid_->setItem(at, 0, Item(row.UpName));
    sourceGrid_->setItem(at, 1, Item(row.Qyid));
    sourceGrid_->setItem(at, 2, Item(row.Name));
    for (std::size_t f = 0; f < comparison.Fields.size(); ++f) {
      const TComparisonField &field = comparison.Fields[f];
      const auto task = row.Task.find(field.Field);
      const auto source = row.Source.find(field.Field);
      // Three fixed columns come first, so field f lands in column f + 3: the first indicator in
      // column 3.
      taskGrid_->setItem(at, static_cast<int>(f) + 3,
                         Item(task == row.Task.end() ? "" : task->second));
      QTableWidgetItem *item = Item(source == row.Source.end() ? "" : source->second);
      if (model_.Differs(row, field))
        item->setForeground(QBrush(Qt::red));
      sourceGrid_->setItem(at, static_cast<int>(f) + 3, item);
    }
  }
  // An xBase source compares and writes back every indicator.
  compareSet_->setVisible(!model_.Comparison.XbaseSource);
  writeBackSet_->setVisible(!model_.Comparison.XbaseSource);
  writeBack_->setEnabled(model_.CanWriteBack());
  writeBackAll_->setEnabled(model_.CanWriteBack());
  export_->setEnabled(model_.CanExport());
}

void TfrmManageTaxData::WriteBackSelected() {
  // The set orders the indices and drops repeats. Selecting grid rows 0 and 2 while shown_ is {3,
  // 5, 8} writes back rows 3 and 8.
  std::set<int> chosen;
  for (const QModelIndex &index : sourceGrid_->selectionModel()->selectedRows())
    if (index.row() >= 0 && index.row() < static_cast<int>(shown_.size()))
      chosen.insert(shown_[static_cast<std::size_t>(index.row())]);
  if (chosen.empty() || !controls::AskYesNo("您确认回写选择的行的数据吗?", this))
    return;
  try {
    model_.WriteBackRows({chosen.begin(), chosen.end()});
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
  Fill();
}

// Passes shown_ whole; the button is enabled only in view 1, so these are the differing rows.
void TfrmManageTaxData::WriteBackAll() {
  if (!controls::AskYesNo("是否替换全部对比不成功的报表户?", this))
    return;
  try {
    model_.WriteBackRows(shown_);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
  Fill();
}

void TfrmManageTaxData::ExportExcel() {
  std::string file;
  if (!controls::AskSaveFileName(this, {}, "Excel文档(*.xlsx)|*.xlsx", file, {},
                                 "征管对比不成功的数据", "xlsx"))
    return;
  try {
    // The success message sits inside the try, so an export that throws does not announce a file.
    ExportFailedRows(model_.Comparison, shown_, file);
    controls::ShowInfo("成功生成Excel文件：" + fs::ShownPath(file), this);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
  }
}

// Works on a model of its own and compares nothing: the choice reaches a later comparison through
// the kept file, which SetFile reads. A cancel returns false and writes nothing.
bool ChooseCompareZbs(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                      const std::string &title, const std::string &file, QWidget *owner) {
  TManageTaxDataModel model(task, tables);
  model.SetFile(file);
  std::vector<std::string> chosen = model.Compared;
  if (!ShowZbSelect(task, title, model.Candidates, chosen, owner))
    return false;
  model.KeepList(ComparedListFileName, chosen);
  return true;
}

void CompareTaxData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                    const std::string &file, QWidget *owner) {
  TfrmManageTaxData window(task, tables, owner);
  // SetFile goes first, because Compare runs Open, which needs File and Compared. The grids are
  // already filled when the window opens.
  window.Model().SetFile(file);
  window.Compare();
  common::widgets::RunDialog(window);
}

} // namespace import
