/*
 * Feeds a table view from callbacks: the model asks for counts and texts each time the view does
 * and stores none of them, and the delegate passes each cell's rectangle to a paint callback.
 * SetUpCellGrid joins both to a view, which becomes their parent and so deletes them.
 */
#include "controls/grids/string_cells_model.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include "platform/gui/font_service.h"

#include "platform/gbk/qstring_codec.h"

namespace controls {

// A valid parent is a cell, and the cells of a table have no children, so it gets 0.
int TStringCellsModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : rowCount_();
}

int TStringCellsModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : colCount_();
}

QVariant TStringCellsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  return gbk::ToQString(text_(index.column(), index.row()));
}

void TCellPaintDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
  painter->save();
  // The clip keeps the callback's drawing inside its cell, and restore undoes what it changed on
  // the painter.
  painter->setClipRect(option.rect);
  paint_(*painter, option.rect, index.column(), index.row());
  painter->restore();
}

TStringCellsModel *SetUpCellGrid(QTableView &view, TStringCellsModel::CountFn rowCount,
                                 TStringCellsModel::CountFn colCount,
                                 TStringCellsModel::TextFn text,
                                 TCellPaintDelegate::PaintFn paint) {
  auto *model =
      new TStringCellsModel(std::move(rowCount), std::move(colCount), std::move(text), &view);
  view.setModel(model);
  view.setItemDelegate(new TCellPaintDelegate(std::move(paint), &view));
  view.setFont(gui::DefaultGuiFont());
  view.horizontalHeader()->hide();
  view.verticalHeader()->hide();
  // Qt's own minimum would widen narrow sections; 1 lets sizes down to a single pixel through.
  view.horizontalHeader()->setMinimumSectionSize(1);
  view.verticalHeader()->setMinimumSectionSize(1);
  view.setShowGrid(false);
  view.setSelectionMode(QAbstractItemView::NoSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  return model;
}

} // namespace controls
