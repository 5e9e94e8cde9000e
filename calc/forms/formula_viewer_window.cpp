/*
 * Shows formula nodes as a read-only tree and exports them as text. BuildTree asks the source for
 * its reports again, turns them into nodes in roots_ and lets AddItems make one tree item per
 * node. nodes_ maps each item to its node inside roots_, so items, map and roots_ are valid only
 * together and are renewed together. The pop-up menu leads to a rebuild or to an export; both
 * exports take their text from roots_ as last built and write it through SaveExport.
 */
#include "calc/forms/formula_viewer_window.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace calc::forms {

namespace {

// The filter of the system's own form "文本文件（*.TXT）|*.TXT" as Qt spells it.
QString QtTextFileFilter() {
  const QString filter = gbk::ToQString(TextFileFilter);
  const int bar = static_cast<int>(filter.indexOf(QLatin1Char('|')));
  return filter.left(bar);
}

} // namespace

// The null test runs while the lambda is being made, so without a task the exception comes before
// the other constructor has started. The lambda keeps a reference, not a copy: the task must
// outlive the viewer.
TFormFormula::TFormFormula(const taskmodel::TTask *task, QWidget *parent)
    : TFormFormula(
          [&task = task ? *task : throw rtl::Exception("Rpf is Nil")] {
            return calc::FormulaViewerSourceOf(task);
          },
          parent) {}

TFormFormula::TFormFormula(TSource source, QWidget *parent)
    : QDialog(parent), source_(std::move(source)) {
  setWindowTitle(gbk::ToQString(calc::FormulaViewerCaption));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setMouseTracking(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // CreatePopupMenu judges by the current item, so the item under the mouse is made current
    // first. A click on empty space keeps the earlier selection.
    if (QTreeWidgetItem *item = tree_->itemAt(at))
      tree_->setCurrentItem(item);
    QMenu *menu = CreatePopupMenu();
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(tree_->viewport()->mapToGlobal(at));
  });
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  resize(640, 480);
  BuildTree();
}

void TFormFormula::BuildTree() {
  tree_->setUpdatesEnabled(false);
  tree_->clear();
  // The map is emptied before roots_ is replaced, as its pointers lead into the old nodes.
  nodes_.clear();
  roots_ = calc::BuildFormulaTree(source_());
  for (const calc::TFormulaNode &root : roots_)
    AddItems(nullptr, root);
  tree_->setUpdatesEnabled(true);
}

// Recurses depth first, parents before children. The node must live in roots_, not in a temporary,
// because its address is kept in nodes_ until the next BuildTree.
void TFormFormula::AddItems(QTreeWidgetItem *parent, const calc::TFormulaNode &node) {
  auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  item->setText(0, gbk::ToQString(node.Text));
  const std::string hint = calc::FormulaNodeHint(node);
  if (!hint.empty())
    item->setToolTip(0, gbk::ToQString(hint));
  if (node.Text.find(calc::VirtualCellMark) != std::string::npos)
    item->setForeground(0, palette().color(QPalette::Disabled, QPalette::Text));
  nodes_[item] = &node;
  for (const calc::TFormulaNode &child : node.Children)
    AddItems(item, child);
}

// A null item is not in the map and gives nullptr too, which is what ExportCurrentReport relies on
// when nothing is selected.
const calc::TFormulaNode *TFormFormula::NodeOf(QTreeWidgetItem *item) const {
  const auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : it->second;
}

QMenu *TFormFormula::CreatePopupMenu() {
  auto *menu = new QMenu(this);
  connect(menu->addAction(gbk::ToQString(RefreshTreeText)), &QAction::triggered, this,
          [this] { BuildTree(); });
  connect(menu->addAction(gbk::ToQString(ExportAllText)), &QAction::triggered, this,
          [this] { ExportAll(); });
  QAction *report = menu->addAction(gbk::ToQString(ExportReportText));
  // Only a report node (second level) has a report's formulas below it.
  QTreeWidgetItem *current = tree_->currentItem();
  report->setEnabled(current && current->parent() && !current->parent()->parent());
  connect(report, &QAction::triggered, this, [this] { ExportCurrentReport(); });
  return menu;
}

bool TFormFormula::SaveExport(const std::string &text) {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QtTextFileFilter());
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // The window steps aside while the user picks the file.
  hide();
  const int result = common::widgets::RunDialog(dialog);
  show();
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  rtl::TMemoryStream(text).SaveToFile(
      fs::FromNative(dialog.selectedFiles().first().toUtf8().toStdString()));
  return true;
}

bool TFormFormula::ExportAll() {
  return SaveExport(calc::ExportAllFormulas(roots_));
}

bool TFormFormula::ExportCurrentReport() {
  const calc::TFormulaNode *node = NodeOf(tree_->currentItem());
  return node && SaveExport(calc::ExportFormulaSubtree(*node));
}

void TFormFormula::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (QTreeWidgetItem *item = tree_->currentItem(); item && item->childCount() > 0)
      item->setExpanded(!item->isExpanded());
    // Enter stops here even on an item without children, so QDialog does not take it as a press of
    // its default button.
    return;
  }
  QDialog::keyPressEvent(event);
}

void ShowFormulaViewer(const taskmodel::TTask *task, QWidget *parent) {
  TFormFormula viewer(task, parent);
  common::widgets::RunDialog(viewer);
}

void ShowFormulaViewer(TFormFormula::TSource source, QWidget *parent) {
  TFormFormula viewer(std::move(source), parent);
  common::widgets::RunDialog(viewer);
}

} // namespace calc::forms
