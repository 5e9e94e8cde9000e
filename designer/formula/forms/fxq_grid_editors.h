// The cell editors of the analysis-area dialog's grids: a read-only list of
// the eight statistic method names, and a text editor with a button that
// opens the formula editor for the cell. Both leave the grid's text as the
// value, so the dialog reads its grids as before.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace designer::formula::forms {

// Column 2 of the indicator grid: the method names in value order.
class TMethodListDelegate : public QStyledItemDelegate {
public:
  explicit TMethodListDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override;
};

// A formula cell: the text and a "..." button; the button hands the row
// and column to `Clicked` after the typed text went into the grid.
class TFormulaButtonDelegate : public QStyledItemDelegate {
public:
  explicit TFormulaButtonDelegate(QObject *parent) : QStyledItemDelegate(parent) {}
  std::function<void(int row, int column)> Clicked;
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override;
  void setEditorData(QWidget *editor, const QModelIndex &index) const override;
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override;
};

} // namespace designer::formula::forms
