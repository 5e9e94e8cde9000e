/*
 * Shows dates and sizes in Qt file dialogs in the default locale's format. An event filter on the
 * application waits for a file dialog to be shown and puts one delegate on both columns of its
 * tree views. When a cell is prepared for drawing, the delegate finds the row's file through the
 * model's path role and replaces the text.
 */
#include "common/widgets/file_list_dates.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace common::widgets {

namespace {

// The file dialog's detail view: name, size, type, modification time.
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

class TDateDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString text =
        index.column() == SizeColumn ? FileListSizeText(index) : FileListDateText(index);
    // An empty text, as for a folder's size, leaves what the base class took from the model.
    if (!text.isEmpty())
      option->text = text;
  }
};

class TFileDialogWatcher : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show)
      if (auto *dialog = qobject_cast<QFileDialog *>(watched))
        for (auto *view : dialog->findChildren<QTreeView *>())
          if (!dynamic_cast<TDateDelegate *>(view->itemDelegateForColumn(DateColumn))) {
            // A view does not own its delegate, so it is made the parent here. The check above
            // skips views that got theirs at an earlier showing.
            auto *delegate = new TDateDelegate(view);
            view->setItemDelegateForColumn(SizeColumn, delegate);
            view->setItemDelegateForColumn(DateColumn, delegate);
          }
    return QObject::eventFilter(watched, event);
  }
};

QFileInfo RowFile(const QModelIndex &index) {
  const QString path = index.data(QFileSystemModel::FilePathRole).toString();
  return path.isEmpty() ? QFileInfo() : QFileInfo(path);
}

} // namespace

QString FileListDateText(const QModelIndex &index) {
  const QFileInfo info = RowFile(index);
  if (!info.exists())
    return QString();
  return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
}

QString FileListSizeText(const QModelIndex &index) {
  const QFileInfo info = RowFile(index);
  // Folders stop here, while the date text needs only that the entry exists.
  if (!info.isFile())
    return QString();
  return QLocale().formattedDataSize(info.size());
}

void InstallFileListDates() {
  auto *app = QCoreApplication::instance();
  if (!app)
    return;
  static QPointer<QObject> installed;
  // QPointer turns null when the application deletes the watcher, so repeated calls do nothing but
  // a later application gets a new one.
  if (installed)
    return;
  auto *watcher = new TFileDialogWatcher(app);
  app->installEventFilter(watcher);
  installed = watcher;
}

} // namespace common::widgets
