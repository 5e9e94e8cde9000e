#include "controls/grids/string_cells_model.h"

#include <QPainter>

#include "platform/text/qstring_codec.h"

namespace controls {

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
  painter->setClipRect(option.rect);
  paint_(*painter, option.rect, index.column(), index.row());
  painter->restore();
}

} // namespace controls
