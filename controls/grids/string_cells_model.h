// The grids' bridge to the item views: a table model that shows the first
// columns of a cell store (the texts stay GBK there and are converted here),
// and a delegate that hands each cell's painting to the grid.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class QTableView;

#include <functional>
#include <string>

namespace controls {

class TStringCellsModel : public QAbstractTableModel {
public:
  using CountFn = std::function<int()>;
  using TextFn = std::function<std::string(int col, int row)>;
  TStringCellsModel(CountFn rowCount, CountFn colCount, TextFn text, QObject *parent)
      : QAbstractTableModel(parent), rowCount_(std::move(rowCount)), colCount_(std::move(colCount)),
        text_(std::move(text)) {}

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // After rows or columns came or went.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

private:
  CountFn rowCount_;
  CountFn colCount_;
  TextFn text_;
};

class TCellPaintDelegate : public QStyledItemDelegate {
public:
  using PaintFn = std::function<void(QPainter &, const QRect &, int col, int row)>;
  TCellPaintDelegate(PaintFn paint, QObject *parent)
      : QStyledItemDelegate(parent), paint_(std::move(paint)) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;

private:
  PaintFn paint_;
};

// Sets a table view up as a grid of the system: the cells' model and the
// grid's painting, the dialog font, no headers, no lines, no selection and
// no editing of the view's own (the grids bring their editors). Returns the
// model, owned by the view.
TStringCellsModel *SetUpCellGrid(QTableView &view, TStringCellsModel::CountFn rowCount,
                                 TStringCellsModel::CountFn colCount,
                                 TStringCellsModel::TextFn text, TCellPaintDelegate::PaintFn paint);

} // namespace controls
