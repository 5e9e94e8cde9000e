/*
 * Shows the worksheet names as rows of a three-column table and answers, by name, whether a row is
 * ticked and which kind it has. The table items are the only store: clicks and the pick list
 * change them, and Accepts and KindOf read them back. The start button first ends any open edit,
 * then runs OnStart, and only then accepts, so the callback can query the final choices. Kinds are
 * kept as their shown names and turned back into codes through SheetKindNames.
 */
#include "designer/shell/excel/excel_reader_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/gbk/qstring_codec.h"

namespace designer::shell::excel {

namespace {

QString Q(const std::string &text) {
  return gbk::ToQString(text);
}

// The kinds a worksheet may become, as a pick list in the kind column.
class TKindDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Offers three of the named kinds, with the codes in the order 0, 2, 1; the list's position is
  // therefore not the kind code, and the choice is passed on by name.
  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                        const QModelIndex &) const override {
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("KindBox"));
    for (int kind : {0, 2, 1})
      box->addItem(Q(SheetKindNames[kind]));
    return box;
  }
  // findText gives -1 for a name not in the list; the lower bound of 0 then selects the first
  // entry instead of leaving the box blank.
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    auto *box = static_cast<QComboBox *>(editor);
    box->setCurrentIndex(std::max(box->findText(index.data().toString()), 0));
  }
  void setModelData(QWidget *editor, QAbstractItemModel *model,
                    const QModelIndex &index) const override {
    model->setData(index, static_cast<QComboBox *>(editor)->currentText());
  }
};

} // namespace

// The blank name of code 3 is skipped, so an empty text gives 2 like any unknown name and does not
// match that gap.
int SheetKindOfName(const std::string &name) {
  for (int kind = 0; kind < static_cast<int>(std::size(SheetKindNames)); ++kind)
    if (*SheetKindNames[kind] && name == SheetKindNames[kind])
      return kind;
  return 2;
}

std::string ImportedText(int count) {
  return "成功导入" + std::to_string(count) + "张表!";
}

TfrmExcelReader::TfrmExcelReader(const std::vector<std::string> &names, bool mayChangeDb,
                                 QWidget *parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("TfrmExcelReader"));
  setWindowTitle(Q(ExcelReaderCaption));
  QFont font(Q("宋体"));
  font.setPointSize(9);
  setFont(font);
  grid_ = new QTableWidget(static_cast<int>(names.size()), 3, this);
  grid_->setObjectName(QStringLiteral("Grid"));
  grid_->setHorizontalHeaderLabels({QString(), Q("Eecel Sheet名称"), Q("导入后报表类型")});
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(18);
  grid_->setColumnWidth(0, 20);
  grid_->setColumnWidth(1, 269);
  grid_->setColumnWidth(2, 109);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  // With the database structure locked, neither the triggers nor the flags of the kind items allow
  // editing, so every row keeps the kind it starts with.
  grid_->setEditTriggers(mayChangeDb ? QAbstractItemView::AllEditTriggers
                                     : QAbstractItemView::NoEditTriggers);
  grid_->setItemDelegateForColumn(2, new TKindDelegate(grid_));
  const QString kind = Q(SheetKindNames[mayChangeDb ? 0 : 2]);
  for (int row = 0; row < static_cast<int>(names.size()); ++row) {
    auto *tick = new QTableWidgetItem;
    // Without the user-checkable flag Qt does not turn the mark itself. With it, a click on the
    // box would be counted twice, by Qt and by the handler below, and the tick would end as it
    // began.
    tick->setFlags(Qt::ItemIsEnabled); // the click handler turns it
    tick->setCheckState(Qt::Checked);
    grid_->setItem(row, 0, tick);
    auto *name = new QTableWidgetItem(Q(names[static_cast<std::size_t>(row)]));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(row, 1, name);
    auto *kindItem = new QTableWidgetItem(kind);
    kindItem->setFlags(mayChangeDb ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                   : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid_->setItem(row, 2, kindItem);
  }
  // A click anywhere in the tick column turns the mark.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int col) {
    if (col != 0)
      return;
    QTableWidgetItem *tick = grid_->item(row, 0);
    tick->setCheckState(tick->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });

  // Auto default is off so that Enter in the dialog does not press one of these buttons, which
  // could start the import by accident.
  auto button = [this](const char *name, const char *text) {
    auto *b = new QPushButton(Q(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  QPushButton *all = button("Button3", "全选");
  QPushButton *none = button("Button4", "全不选");
  QPushButton *start = button("Button1", "开始");
  QPushButton *cancel = button("Button2", "取消");
  connect(all, &QPushButton::clicked, this, [this] { MarkAll(true); });
  connect(none, &QPushButton::clicked, this, [this] { MarkAll(false); });
  connect(start, &QPushButton::clicked, this, [this] {
    grid_->setCurrentCell(-1, -1); // an open pick list gives its choice first
    // Runs while the form is still visible, so the callback can use it as the parent of its own
    // windows. The form is accepted whatever the callback did.
    if (OnStart)
      OnStart();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(all);
  buttons->addWidget(none);
  buttons->addStretch();
  buttons->addWidget(start);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  layout->addLayout(buttons);
  resize(440, 320);
}

// Both sides are compared after the same conversion to QString. The first matching row counts; -1
// means the name was not offered.
int TfrmExcelReader::RowOf(const std::string &name) const {
  const QString shown = Q(name);
  for (int row = 0; row < grid_->rowCount(); ++row)
    if (grid_->item(row, 1)->text() == shown)
      return row;
  return -1;
}

// A name without a row, such as that of an empty worksheet, is not accepted.
bool TfrmExcelReader::Accepts(const std::string &name) const {
  const int row = RowOf(name);
  return row >= 0 && grid_->item(row, 0)->checkState() == Qt::Checked;
}

int TfrmExcelReader::KindOf(const std::string &name) const {
  const int row = RowOf(name);
  return row < 0 ? 2 : SheetKindOfName(gbk::FromQString(grid_->item(row, 2)->text()));
}

void TfrmExcelReader::MarkAll(bool marked) {
  for (int row = 0; row < grid_->rowCount(); ++row)
    grid_->item(row, 0)->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
}

} // namespace designer::shell::excel
