/*
 * Supplies two in-cell editors for grids: a drop-down of method names and a text field with a
 * button beside it. The view creates the widget, fills it through setEditorData and takes the
 * result back through setModelData, so plain cell text is all that passes. Both delegates also
 * emit commitData themselves where an edit must reach the model before the editor closes.
 */
#include "designer/formula/forms/fxq_grid_editors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "analysis/areas/indicator_rules.h"
#include "platform/gbk/qstring_codec.h"

namespace designer::formula::forms {

QWidget *TMethodListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &) const {
  auto *list = new QComboBox(parent);
  list->setObjectName(QStringLiteral("MethodList"));
  for (int i = 0; i < 8; ++i)
    list->addItem(gbk::ToQString(analysis::MethodNameOfIndex(i)));
  // A choice is an edit at once, not only when the editor closes.
  auto *self = const_cast<TMethodListDelegate *>(this);
  connect(list, &QComboBox::activated, self, [self, list] { emit self->commitData(list); });
  return list;
}

void TMethodListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  auto *list = static_cast<QComboBox *>(editor);
  // A cell text that is not in the list gives -1 from findText: no entry is then selected, and
  // setModelData leaves the cell as it was.
  list->setCurrentIndex(list->findText(index.data(Qt::EditRole).toString()));
}

void TMethodListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const {
  auto *list = static_cast<QComboBox *>(editor);
  if (list->currentIndex() >= 0 && list->currentText() != index.data(Qt::EditRole).toString())
    model->setData(index, list->currentText(), Qt::EditRole);
}

namespace {

class TButtonEdit : public QWidget {
public:
  explicit TButtonEdit(QWidget *parent) : QWidget(parent) {
    Edit = new QLineEdit(this);
    Button = new QToolButton(this);
    Button->setText(QStringLiteral("..."));
    Button->setObjectName(QStringLiteral("FormulaButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Edit);
    layout->addWidget(Button);
    // The view puts the focus on the editor as a whole; the proxy passes it on, so typing goes
    // straight into the text.
    setFocusProxy(Edit);
  }
  QLineEdit *Edit;
  QToolButton *Button;
};

} // namespace

QWidget *TFormulaButtonDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &index) const {
  auto *editor = new TButtonEdit(parent);
  // Kept as plain numbers, because a QModelIndex must not be stored for later use.
  const int row = index.row(), column = index.column();
  auto *self = const_cast<TFormulaButtonDelegate *>(this);
  connect(editor->Button, &QToolButton::clicked, self, [self, editor, row, column] {
    // The typed text first, so that the formula editor starts from it.
    emit self->commitData(editor);
    // Closed before the callback, so that no open editor can write its old text over what Clicked
    // puts into the cell.
    emit self->closeEditor(editor);
    if (self->Clicked)
      self->Clicked(row, column);
  });
  return editor;
}

void TFormulaButtonDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  static_cast<TButtonEdit *>(editor)->Edit->setText(index.data(Qt::EditRole).toString());
}

void TFormulaButtonDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                          const QModelIndex &index) const {
  const QString text = static_cast<TButtonEdit *>(editor)->Edit->text();
  // An equal text is not written, so opening and leaving a cell does not count as a change.
  if (text != index.data(Qt::EditRole).toString())
    model->setData(index, text, Qt::EditRole);
}

} // namespace designer::formula::forms
