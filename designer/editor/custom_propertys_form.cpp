/*
 * Lets a clerk declare a task's custom properties in three grids and writes them back as one set.
 * The constructor reads the declarations into the grids, each in-grid edit passes through
 * SetCellText, and Store builds a new set from the grid texts when the dialog is accepted. The
 * grids are the only working copy, so Cancel has nothing to undo. The page number is the shared
 * key: level names, captions and grids must keep the same order.
 */
#include "designer/editor/custom_propertys_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/common/design_folders.h"
#include "designer/model/model_project.h"
#include "designer/surface/custom_property.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"

namespace designer::editor {

namespace {

constexpr const char *kLevels[3] = {surface::CellLevel, surface::ReportLevel, surface::TaskLevel};

// Every edit of a grid goes through the form's rule; the code group column
// offers the task's code groups.
class TDeclarationDelegate : public QStyledItemDelegate {
public:
  // The group list is held by reference to the form's own vector, so it must stay in place as long
  // as editors can be opened.
  TDeclarationDelegate(TfrmCustomPropertys &form, int page, const std::vector<std::string> &groups)
      : QStyledItemDelegate(&form), form_(form), page_(page), groups_(groups) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    // Only the code group column is a choice from a list; the name and caption columns use Qt's
    // standard editor.
    if (index.column() != 2)
      return QStyledItemDelegate::createEditor(parent, option, index);
    auto *box = new QComboBox(parent);
    box->setMaxVisibleItems(14);
    for (const std::string &group : groups_)
      box->addItem(gbk::ToQString(group));
    return box;
  }
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    // A group that is not in the list gives -1, which is raised to 0, the blank entry.
    if (auto *box = qobject_cast<QComboBox *>(editor))
      box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget *editor, QAbstractItemModel *,
                    const QModelIndex &index) const override {
    QString text;
    if (auto *box = qobject_cast<QComboBox *>(editor))
      text = box->currentText();
    else
      text = editor->property("text").toString();
    // The model is not written here. SetCellText may refuse the text, and the cell then simply
    // keeps its old one.
    form_.SetCellText(page_, index.row(), index.column(), gbk::FromQString(text));
  }

private:
  TfrmCustomPropertys &form_;
  int page_;
  const std::vector<std::string> &groups_;
};

} // namespace

TfrmCustomPropertys::TfrmCustomPropertys(model::TRpProject &task, QWidget *parent)
    : QDialog(parent), task_(task) {
  setWindowTitle(gbk::ToQString("自定义属性"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  QFont font(gbk::ToQString("宋体"));
  font.setPixelSize(12);
  setFont(font);
  // The blank first entry lets a property have no code group, and it is what setEditorData falls
  // back to.
  codeGroups_.push_back({});
  for (const std::string &name : common::ListFileNamesByExt(task.CodeFolder(), ".COD"))
    codeGroups_.push_back(name);

  surface::TCustomPropery declared;
  surface::ReadTaskDeclarations(task, declared);
  if (!declared.Refused.empty()) {
    // The refused names are joined by commas, so "A" and "B" appear as "A,B" in one message, and
    // the dialog still opens with the rest.
    std::string names;
    for (const std::string &name : declared.Refused)
      names += (names.empty() ? "" : ",") + name;
    common::ShowErrorTopmost(std::string(surface::CustomPropertyDuplicateText) + names);
  }

  auto *layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  const char *captions[3] = {"表元", "报表", "任务"};
  for (int page = 0; page < 3; ++page) {
    auto *grid = new QTableWidget(PropertyRows, 3, pages_);
    grids_[page] = grid;
    grid->setHorizontalHeaderLabels(
        {gbk::ToQString("属性名"), gbk::ToQString("属性中文名"), gbk::ToQString("关联代码组")});
    const int widths[3] = {100, 122, 121};
    for (int c = 0; c < 3; ++c)
      grid->setColumnWidth(c, widths[c]);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->setItemDelegate(new TDeclarationDelegate(*this, page, codeGroups_));
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Every cell gets an item now, because SetCellText and ClearPage use item() without testing
    // for null. DeleteRow keeps this up for the row it adds.
    for (int r = 0; r < PropertyRows; ++r)
      for (int c = 0; c < 3; ++c)
        grid->setItem(r, c, new QTableWidgetItem);
    const surface::TPropertyItems &list = *declared.Level(kLevels[page]);
    for (int i = 0; i < list.Count() && i < PropertyRows; ++i) {
      const surface::TPropertyItem &item = list.Items(i);
      const std::string texts[3] = {item.Name, item.Caption(), item.CodeGroup()};
      for (int c = 0; c < 3; ++c)
        grid->item(i, c)->setText(gbk::ToQString(texts[c]));
    }
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
      QMenu menu(grid);
      QAction *clear = menu.addAction(gbk::ToQString("清空"));
      QAction *remove = menu.addAction(gbk::ToQString("删除此行"));
      // Found before the menu opens, from the point of the click. Below the last row it is -1 and
      // the delete command does nothing. Rows count from 0 inside and from 1 in the question, so
      // row 0 is asked about as row 1. Clearing the page asks nothing.
      const int row = grid->rowAt(at.y());
      QAction *chosen = menu.exec(grid->viewport()->mapToGlobal(at));
      if (chosen == clear)
        ClearPage();
      else if (chosen == remove && row >= 0 &&
               common::AskYesNoOwned(this, "确定删除第" + std::to_string(row + 1) + "行吗?"))
        DeleteRow(row);
    });
    pages_->addTab(grid, gbk::ToQString(captions[page]));
  }
  layout->addWidget(pages_);
  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton(gbk::ToQString("确定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  buttons->addButton(gbk::ToQString("取消"), QDialogButtonBox::RejectRole)
      ->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(400, 440);
}

std::string TfrmCustomPropertys::CellText(int page, int row, int col) const {
  const QTableWidgetItem *item = grids_[page]->item(row, col);
  return item ? gbk::FromQString(item->text()) : std::string();
}

// Only the name column has rules. The name is tested in trimmed form but kept as typed, and Store
// trims it again. A blank name is left out of the duplicate search, since many rows are normally
// blank.
bool TfrmCustomPropertys::SetCellText(int page, int row, int col, const std::string &text) {
  if (col == 0) {
    const std::string name = rtl::Trim(text);
    if (const std::string fault = surface::CustomPropertyNameFault(name); !fault.empty()) {
      common::ShowErrorTopmost(fault);
      return false;
    }
    for (int r = 0; r < PropertyRows; ++r)
      if (r != row && !name.empty() && rtl::SameText(CellText(page, r, 0), name))
        return false; // the same name twice: dropped
  }
  grids_[page]->item(row, col)->setText(gbk::ToQString(text));
  return true;
}

void TfrmCustomPropertys::ClearPage() {
  QTableWidget *grid = grids_[pages_->currentIndex()];
  for (int r = 0; r < PropertyRows; ++r)
    for (int c = 0; c < 3; ++c)
      grid->item(r, c)->setText({});
}

// Works on the page in front. The rows below move up and a blank one is added at the end, so the
// grid keeps exactly PropertyRows rows; insertRow creates no items, so they are made here.
void TfrmCustomPropertys::DeleteRow(int row) {
  QTableWidget *grid = grids_[pages_->currentIndex()];
  if (row < 0 || row >= PropertyRows)
    return;
  grid->removeRow(row);
  grid->insertRow(PropertyRows - 1);
  for (int c = 0; c < 3; ++c)
    grid->setItem(PropertyRows - 1, c, new QTableWidgetItem);
}

// Collects all three pages before anything is written to the task. A row without a name is skipped
// even if its caption or code group is filled in, and each property is declared with type "C".
// Failure shows as an exception, not as a false result.
bool TfrmCustomPropertys::Store() {
  surface::TCustomPropery fresh;
  for (int page = 0; page < 3; ++page)
    for (int r = 0; r < PropertyRows; ++r) {
      const std::string name = rtl::Trim(CellText(page, r, 0));
      if (name.empty())
        continue;
      // The level takes over ownership with Add, so the item must be complete by then.
      auto item = std::make_unique<surface::TPropertyItem>(name);
      item->SetCaption(CellText(page, r, 1));
      item->SetType("C");
      item->SetCodeGroup(CellText(page, r, 2));
      fresh.Level(kLevels[page])->Add(std::move(item));
    }
  surface::StoreTaskDeclarations(task_, fresh);
  return true;
}

void TfrmCustomPropertys::done(int result) {
  if (result == QDialog::Accepted) {
    // A store that fails keeps the dialog open.
    try {
      Store();
    } catch (const rtl::Exception &) {
      return;
    }
  }
  QDialog::done(result);
}

void EditCustomPropertyDeclarations(model::TRpProject &task, QWidget *parent) {
  std::unique_ptr<TfrmCustomPropertys> form;
  try {
    // The constructor reads the task's declarations and may throw. Creating the form inside the
    // try, but owning it outside, means a failed read ends with a message and no dialog.
    form = std::make_unique<TfrmCustomPropertys>(task, parent);
  } catch (const rtl::Exception &e) {
    common::ShowErrorTopmost(e.Message);
    return;
  }
  ::common::widgets::RunDialog(*form);
}

} // namespace designer::editor
