/*
 * Lets the user edit an update script that pairs the reports of a source task with those of a
 * destination task, and the cells within each pair. The constructor builds three pages in one
 * stack (report pairs, raw script text, cell pairs) that work on the same script_, so a change on
 * one page shows on the others after a refill. Tree and list items hold names, not pointers, and
 * the actions look couples and reports up by name again each time. The cell page edits script_
 * directly and keeps clone_ for going back, while the text page parses its text on a separate
 * script first. Finish then writes the script to path_, once it is complete.
 */
#include "datatools/forms/scripts/define_script_form.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <type_traits>

#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/widgets/dialog_service.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "datatools/forms/shown_failures.h"
#include "datatools/scripts/script_task_calc.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace datatools {

namespace {

// The opening tag is matched together with its CR LF, so a tag followed by a bare LF does not
// count as one. The closing tag is matched without a line break.
constexpr const char *kReportOpen = "<report>\r\n";
constexpr const char *kReportClose = "</report>";

// Looks a report up by name through the task's file loader. The result can be null, and the
// callers below test for that before using it.
taskmodel::TReport *ScriptEditorReport(const taskmodel::TTask &task, const std::string &name) {
  return taskmodel::FileReportOf(task, name);
}

// What the editor's lists hand over by dragging: the names (report names,
// cell fields) the items keep as their data, one a line.
template <class Item>
QMimeData *DraggedNames(const char *format, const QList<Item *> &items, int column) {
  // The names travel as UTF-8 joined by LF, so reports A and B arrive as "A\nB". The drop side
  // splits on the same LF, so both ends must change together.
  QStringList names;
  for (const Item *item : items) {
    // The branch is chosen at compile time because a tree item's data takes a column and a list
    // item's does not. For list items the column argument goes unused.
    if constexpr (std::is_same_v<Item, QTreeWidgetItem>)
      names << item->data(column, Qt::UserRole).toString();
    else
      names << item->data(Qt::UserRole).toString();
  }
  auto *mime = new QMimeData;
  mime->setData(QString::fromLatin1(format), names.join('\n').toUtf8());
  return mime;
}

// Offers its items under the report format instead of Qt's own item format, so a report list
// dropped on the cell tree is refused there. The list keeps Qt's single selection, so a drag
// carries one report.
class TDragReportList : public QListWidget {
protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(ScriptReportsMime)}; }
  QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override {
    return DraggedNames(ScriptReportsMime, items, 0);
  }
};

// Same idea with the cell format. The list is set to extended selection in the constructor, so one
// drag can carry several fields.
class TDragCellList : public QTreeWidget {
protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(ScriptCellsMime)}; }
  QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override {
    return DraggedNames(ScriptCellsMime, items, 0);
  }
};

// The small pictures of the report and cell lists, painted once: the
// delete mark before each source line, the tick of a finished source and
// the arrow before what feeds a destination cell.
enum class TListPicture { Delete, Complete, Arrow };

// Paints a picture on its first request and keeps the icon for the rest of the run. The map has no
// lock and QPixmap belongs to the GUI thread, so call this from that thread only, once the
// application object exists.
QIcon ListPicture(TListPicture kind) {
  static std::map<TListPicture, QIcon> made;
  if (auto found = made.find(kind); found != made.end())
    return found->second;
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
  case TListPicture::Delete: {
    const QColor red(0xC0, 0x30, 0x30);
    painter.setPen(QPen(red, 1));
    painter.setBrush(QColor(0xFB, 0xE9, 0xE9));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
    painter.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5, 5), QPointF(11, 11));
    painter.drawLine(QPointF(11, 5), QPointF(5, 11));
    break;
  }
  case TListPicture::Complete: {
    painter.setPen(QPen(QColor(0x2F, 0x8F, 0x2F), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {{3, 8.5}, {6.5, 12}, {13, 4}};
    painter.drawPolyline(tick, 3);
    break;
  }
  case TListPicture::Arrow: {
    const QColor blue(0x1F, 0x5F, 0xBF);
    painter.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2, 8), QPointF(10, 8));
    // The head spans x 9 to 14 and the shaft ends at x 10, so the two overlap and leave no gap
    // between them.
    QPainterPath head;
    head.moveTo(14, 8);
    head.lineTo(9, 3.5);
    head.lineTo(9, 12.5);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(head, blue);
    break;
  }
  }
  // The painter has to let go of the pixmap before the icon takes its copy.
  painter.end();
  return made.emplace(kind, QIcon(picture)).first->second;
}

// The destination report list: a left press on the delete picture of a
// source line hands the line over (a press, so a double click asks once).
class TCoupleTree : public QTreeWidget {
public:
  std::function<void(QTreeWidgetItem *)> DeletePictureClicked;

protected:
  void mousePressEvent(QMouseEvent *event) override {
    // The base class goes first, so the pressed line is already the current one when the callback
    // asks its question.
    QTreeWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    QTreeWidgetItem *item = itemAt(at);
    // Only a left press in column 0 on a line with a parent counts. Top lines are destination
    // reports and carry no delete picture.
    if (event->button() != Qt::LeftButton || !item || !item->parent() || !DeletePictureClicked ||
        columnAt(at.x()) != 0)
      return;
    // The picture and the margins around it.
    if (at.x() < visualItemRect(item).left() + iconSize().width() + 6)
      DeletePictureClicked(item);
  }
};

// DragOnly also turns off the view's own accepting of drops, so this is not for a list that should
// take drops too. Copy as the default action keeps Qt from removing the dragged rows, as it would
// after a move.
void MakeDragSource(QAbstractItemView *view) {
  view->setDragEnabled(true);
  view->setDragDropMode(QAbstractItemView::DragOnly);
  view->setDefaultDropAction(Qt::CopyAction);
}

// A list taking drops of one kind of names: dragging over it makes the
// item under the mouse the current one (and the only one selected, none
// over no item); a drop hands the names over. The list's model is never
// changed by a drop.
class TNamesDropTarget : public QObject {
public:
  // The view becomes the parent and deletes this object, which is why the callers use new and keep
  // no pointer. Qt delivers drag events to the viewport, so the filter is installed there and not
  // on the view itself.
  TNamesDropTarget(QAbstractItemView *view, QString format,
                   std::function<void(const QStringList &)> dropped)
      : QObject(view), view_(view), format_(std::move(format)), dropped_(std::move(dropped)) {
    view->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
      return QObject::eventFilter(watched, event);
    // One cast serves the three event types, since the drag enter and drag move events derive from
    // QDropEvent.
    auto *drop = static_cast<QDropEvent *>(event);
    // Returning true on both paths keeps the event from the view, whose own handling would
    // otherwise try to insert the data into its model.
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(format_)) {
      drop->ignore();
      return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
      const QString text = QString::fromUtf8(drop->mimeData()->data(format_));
      // Empty parts are skipped, so an empty payload gives an empty list and the callbacks must
      // cope with no names.
      dropped_(text.split('\n', Qt::SkipEmptyParts));
    } else {
      // Over no item nothing is selected: the drop then pairs by name.
      const QModelIndex at = view_->indexAt(drop->position().toPoint());
      // Drag moves come in quick succession, so the current item is set again only when it would
      // change something.
      if (at != view_->currentIndex() || !view_->selectionModel()->isSelected(at))
        view_->setCurrentIndex(at);
      // Both marks have to go. PairReports falls back to the source report's own name only without
      // a current item, and MapCells looks at the selection first and then at the current item.
      if (!at.isValid())
        view_->clearSelection();
    }
    return true;
  }

private:
  QAbstractItemView *view_;
  QString format_;
  std::function<void(const QStringList &)> dropped_;
};

} // namespace

// Cuts out what stands between the report tags. For "<report>\r\nA\r\n</report>" the tag is 10
// characters long, the closing tag is found at 13 and the result is "A\r\n". Without an opening
// tag the result is empty; without a closing one it runs to the end of the script.
std::string ReportSectionOf(std::string_view script) {
  const std::size_t open = script.find(kReportOpen);
  if (open == std::string_view::npos)
    return std::string();
  const std::size_t from = open + std::string_view(kReportOpen).size();
  const std::size_t close = script.find(kReportClose, from);
  return std::string(
      script.substr(from, close == std::string_view::npos ? std::string_view::npos : close - from));
}

// The counterpart of ReportSectionOf: keeps the script up to and including the opening tag and
// from the closing tag on, with the new section between. Section "B" goes in as "B\r\n", while an
// empty one stays empty. A script without an opening tag comes back unchanged, and the section is
// then dropped.
std::string WithReportSection(std::string_view script, std::string_view section) {
  const std::size_t open = script.find(kReportOpen);
  if (open == std::string_view::npos)
    return std::string(script);
  const std::size_t from = open + std::string_view(kReportOpen).size();
  const std::size_t close = script.find(kReportClose, from);
  std::string text(section);
  // The editor may drop the last line break; the closing tag keeps its line.
  if (!text.empty() && text.back() != '\n')
    text += "\r\n";
  return std::string(script.substr(0, from)) + text +
         std::string(close == std::string_view::npos ? std::string_view() : script.substr(close));
}

TfrmDefineScript::TfrmDefineScript(taskmodel::TTask &source, taskmodel::TTask &dest,
                                   std::string path, QWidget *parent)
    : QDialog(parent), path_(std::move(path)) {
  setWindowTitle(gbk::ToQString(DefineScriptCaption));
  // Has to come before the lists are filled and the file is loaded, since FillSourceReports and
  // FillCouples ask script_ for the tasks. They are passed by address, so the caller keeps them
  // alive while the form is open.
  script_.SetTasks(&source, &dest);
  auto *layout = new QVBoxLayout(this);
  // The order of the addWidget calls below fixes the page numbers used with setCurrentIndex: 0 for
  // the reports, 1 for the text, 2 for the cells.
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  // The report page.
  auto *reportPage = new QWidget;
  auto *reportLayout = new QVBoxLayout(reportPage);
  auto *lists = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  left->addWidget(new QLabel(gbk::ToQString("源任务(" + source.TaskCaption + ")报表列表：")));
  SourceReports = new TDragReportList;
  MakeDragSource(SourceReports);
  left->addWidget(SourceReports);
  auto *middle = new QVBoxLayout;
  middle->addStretch();
  auto *pair = new QPushButton(">");
  auto *unpair = new QPushButton("<");
  middle->addWidget(pair);
  middle->addWidget(unpair);
  middle->addStretch();
  auto *right = new QVBoxLayout;
  right->addWidget(new QLabel(gbk::ToQString("目的任务(" + dest.TaskCaption + ")报表列表：")));
  // Held in a local of the derived type because the callback is set on TCoupleTree, while the rest
  // of the form treats Couples as a plain tree.
  auto *couples = new TCoupleTree;
  couples->DeletePictureClicked = [this](QTreeWidgetItem *line) {
    // Both names are copied out of the items before the call, as DeleteSourceLine rebuilds the
    // tree and destroys the line it was started from.
    DeleteSourceLine(gbk::FromQString(line->parent()->data(0, Qt::UserRole).toString()),
                     gbk::FromQString(line->data(0, Qt::UserRole).toString()));
  };
  Couples = couples;
  Couples->setHeaderHidden(true);
  Couples->setIconSize(QSize(16, 16));
  // The name, then the tick of a finished source at the right.
  Couples->setColumnCount(2);
  Couples->header()->setStretchLastSection(false);
  Couples->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  Couples->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  Couples->header()->resizeSection(1, 22);
  right->addWidget(Couples);
  lists->addLayout(left, 1);
  lists->addLayout(middle);
  lists->addLayout(right, 1);
  reportLayout->addLayout(lists);
  auto *buttons = new QHBoxLayout;
  auto *automatic = new QPushButton(gbk::ToQString("自动"));
  auto *clear = new QPushButton(gbk::ToQString("清空"));
  auto *cells = new QPushButton(gbk::ToQString("所有指标自动对应"));
  auto *text = new QPushButton(gbk::ToQString("脚本编辑"));
  FinishButton = new QPushButton(gbk::ToQString("完成"));
  auto *cancel = new QPushButton(gbk::ToQString("取消"));
  for (QPushButton *b : {automatic, clear, cells, text})
    buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(FinishButton);
  buttons->addWidget(cancel);
  reportLayout->addLayout(buttons);
  Pages->addWidget(reportPage);

  // The script text page.
  auto *textPage = new QWidget;
  auto *textLayout = new QVBoxLayout(textPage);
  Text = new QPlainTextEdit;
  Text->setLineWrapMode(QPlainTextEdit::NoWrap);
  textLayout->addWidget(Text);
  auto *textButtons = new QHBoxLayout;
  textButtons->addStretch();
  auto *textOk = new QPushButton(gbk::ToQString("确定"));
  auto *textCancel = new QPushButton(gbk::ToQString("取消"));
  textButtons->addWidget(textOk);
  textButtons->addWidget(textCancel);
  textLayout->addLayout(textButtons);
  Pages->addWidget(textPage);

  // The cell page.
  auto *cellPage = new QWidget;
  auto *cellLayout = new QVBoxLayout(cellPage);
  auto *cellLists = new QHBoxLayout;
  auto *cellLeft = new QVBoxLayout;
  SourceHeading = new QLabel;
  SourceCells = new TDragCellList;
  cellLeft->addWidget(SourceHeading);
  cellLeft->addWidget(SourceCells);
  auto *cellMiddle = new QVBoxLayout;
  cellMiddle->addStretch();
  auto *mapCells = new QPushButton(">");
  auto *unmapCells = new QPushButton("<");
  cellMiddle->addWidget(mapCells);
  cellMiddle->addWidget(unmapCells);
  cellMiddle->addStretch();
  auto *cellRight = new QVBoxLayout;
  DestHeading = new QLabel;
  DestCells = new QTreeWidget;
  cellRight->addWidget(DestHeading);
  cellRight->addWidget(DestCells);
  for (QTreeWidget *list : {SourceCells, DestCells}) {
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only the destination list stretches its second column, which holds the pair's text. In the
    // source list that column holds just a use count.
    list->header()->setStretchLastSection(list == DestCells);
  }
  MakeDragSource(SourceCells);
  // Dropping does what ">" does, on what was dragged and the item under the
  // mouse.
  new TNamesDropTarget(Couples, QString::fromLatin1(ScriptReportsMime),
                       [this](const QStringList &names) {
                         // A drop pairs one source report, the first name, with the report under
                         // the mouse.
                         if (!names.isEmpty())
                           DropReport(gbk::FromQString(names.front()));
                       });
  new TNamesDropTarget(DestCells, QString::fromLatin1(ScriptCellsMime),
                       [this](const QStringList &names) {
                         std::vector<std::string> fields;
                         for (const QString &name : names)
                           fields.push_back(gbk::FromQString(name));
                         DropCells(fields);
                       });
  cellLists->addLayout(cellLeft, 1);
  cellLists->addLayout(cellMiddle);
  cellLists->addLayout(cellRight, 2);
  cellLayout->addLayout(cellLists);
  auto *formulaRow = new QHBoxLayout;
  formulaRow->addWidget(new QLabel(gbk::ToQString("公　式:")));
  Formula = new QLineEdit;
  formulaRow->addWidget(Formula, 1);
  auto *mapFormula = new QPushButton(">");
  formulaRow->addWidget(mapFormula);
  cellLayout->addLayout(formulaRow);
  auto *cellButtons = new QHBoxLayout;
  auto *cellAuto = new QPushButton(gbk::ToQString("自动"));
  auto *cellClear = new QPushButton(gbk::ToQString("清空"));
  auto *cellExport = new QPushButton(gbk::ToQString("导出"));
  Hints = new QCheckBox(gbk::ToQString("提示"));
  auto *cellOk = new QPushButton(gbk::ToQString("确定"));
  auto *cellCancel = new QPushButton(gbk::ToQString("取消"));
  for (QWidget *w : std::initializer_list<QWidget *>{cellAuto, cellClear, cellExport, Hints})
    cellButtons->addWidget(w);
  cellButtons->addStretch();
  cellButtons->addWidget(cellOk);
  cellButtons->addWidget(cellCancel);
  cellLayout->addLayout(cellButtons);
  Pages->addWidget(cellPage);

  FillSourceReports();
  for (QWidget *list : std::initializer_list<QWidget *>{SourceReports, Couples}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
      QMenu menu;
      // The place of a caption in this list is the mode given to ScriptReportCaption: 0 the
      // detailed name, 1 the short name, 2 the code. The automatic pairing menus below count the
      // other way, with 0 for the code, so the two numbers must not be mixed up.
      int mode = 0;
      for (const char *caption : {"详细名称", "简称", "代号"}) {
        connect(menu.addAction(gbk::ToQString(caption)), &QAction::triggered, this,
                [this, list, mode] { SetReportMode(list == SourceReports, mode); });
        ++mode;
      }
      menu.exec(list->mapToGlobal(at));
    });
  }
  // Gives a button a menu whose entries call act with their position, 0 for the first. Reordering
  // the captions therefore changes what each entry does. The button is made the menu's parent
  // because setMenu does not take ownership.
  const auto popup = [this](QPushButton *button, std::initializer_list<const char *> entries,
                            auto act) {
    auto *menu = new QMenu(button);
    int mode = 0;
    for (const char *entry : entries) {
      connect(menu->addAction(gbk::ToQString(entry)), &QAction::triggered, this,
              [act, mode] { act(mode); });
      ++mode;
    }
    button->setMenu(menu);
  };
  popup(automatic, {"按报表代号自动对应", "按报表简称自动对应", "按报表详细名称自动对应"},
        [this](int mode) {
          script_.AutoMapReports(mode);
          FillCouples();
        });
  popup(cells, {"按变量表元序号自动对应", "按变量表元名称自动对应", "按变量表元字段名自动对应"},
        [this](int mode) {
          script_.AutoMapCells(mode);
          FillCouples();
        });
  popup(cellAuto, {"按变量表元编号自动对应", "按变量表元名称自动对应", "按变量表元字段名自动对应"},
        [this](int mode) {
          // The couple is looked up at the click, not when the menu is built, because cellDest_
          // changes each time the cell page is opened.
          if (TReportCouple *couple = script_.CoupleByDest(cellDest_)) {
            script_.AutoMapCouple(*couple, mode);
            FillCells();
          }
        });
  for (QTreeWidget *list : {SourceCells, DestCells})
    connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &at) {
      QMenu menu;
      const bool source = list == SourceCells;
      const auto order = [&](const char *caption, int value) {
        // order takes its surroundings by reference, but the slot copies what it needs. The menu
        // lives on the stack and exec blocks until it closes, so the actions fire while it still
        // exists.
        connect(menu.addAction(gbk::ToQString(caption)), &QAction::triggered, this,
                [this, source, value] { SetCellOrder(source, value); });
      };
      order("按先行后列顺序排列", CellsByRow);
      order("按先列后行顺序排列", CellsByColumn);
      if (source)
        order("按引用次数排列", CellsByUse);
      menu.exec(list->viewport()->mapToGlobal(at));
    });
  connect(Couples, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
    // Top lines are destination reports and have no cells of their own to open, so a double click
    // on one is left to the tree.
    if (item && item->parent())
      OpenCells(gbk::FromQString(item->parent()->data(0, Qt::UserRole).toString()),
                gbk::FromQString(item->data(0, Qt::UserRole).toString()));
  });
  connect(mapCells, &QPushButton::clicked, this, [this] { MapCells(); });
  connect(unmapCells, &QPushButton::clicked, this, [this] { UnmapCells(); });
  connect(mapFormula, &QPushButton::clicked, this, [this] { MapFormula(); });
  connect(DestCells, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
    const TReportCouple *couple = script_.CoupleByDest(cellDest_);
    const TCellCouple *pair =
        couple ? couple->FindPair(gbk::FromQString(item->data(0, Qt::UserRole).toString()))
               : nullptr;
    // A formula pair keeps one leading character in front of the formula, which the edit line does
    // not show. Clicking a cell without a formula leaves the edit line as it is, so a formula
    // shown there can be mapped onto further cells.
    if (pair && pair->IsFormula())
      Formula->setText(gbk::ToQString(pair->Source.substr(1)));
  });
  connect(cellClear, &QPushButton::clicked, this, [this] {
    const TReportCouple *couple = script_.CoupleByDest(cellDest_);
    TReportSource *source = couple ? couple->SourceByName(cellSource_) : nullptr;
    // Clears the pairs of the source being edited, not those of the couple's other sources. The
    // clone taken by OpenCells is untouched, so cancelling the page can still go back.
    if (source && controls::AskYesNo("确定要清空吗？", this)) {
      source->Clear();
      FillCells();
    }
  });
  connect(cellExport, &QPushButton::clicked, this, [this] {
    std::string file;
    if (controls::AskSaveFileName(this, "", "文本|*.txt", file, "", "", "txt"))
      ShowFailures(this, [&] { ExportCells(file); });
  });
  // The tooltips are set while the lists are filled, so switching them on or off means filling
  // again.
  connect(Hints, &QCheckBox::toggled, this, [this] { FillCells(); });
  connect(cellOk, &QPushButton::clicked, this, [this] { AcceptCells(); });
  connect(cellCancel, &QPushButton::clicked, this, [this] { CancelCells(); });
  connect(pair, &QPushButton::clicked, this, [this] { PairReports(); });
  connect(unpair, &QPushButton::clicked, this, [this] { Unpair(); });
  connect(clear, &QPushButton::clicked, this, [this] {
    if (controls::AskYesNo("确定要清空吗？", this)) {
      script_.Clear();
      FillCouples();
    }
  });
  connect(text, &QPushButton::clicked, this, [this] { EditText(); });
  connect(FinishButton, &QPushButton::clicked, this, [this] { Finish(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(textOk, &QPushButton::clicked, this, [this] { AcceptText(); });
  connect(textCancel, &QPushButton::clicked, this, [this] { Pages->setCurrentIndex(0); });
  resize(640, 420);

  // A path with no file yet starts an empty script. When reading fails, whatever was read so far
  // is cleared and the exception goes on to ShowFailures, so the form opens with nothing paired
  // instead of half a script.
  if (fs::FileExists(path_))
    ShowFailures(this, [this] {
      try {
        script_.LoadFromFile(path_);
      } catch (...) {
        script_.Clear();
        throw;
      }
    });
  FillCouples();
}

void TfrmDefineScript::FillSourceReports() {
  SourceReports->clear();
  const taskmodel::TTask *source = script_.SourceTask();
  for (int i = 0; source && i < source->DataReports.Count(); ++i) {
    const taskmodel::TReport *report = ScriptEditorReport(*source, source->DataReports.Name(i));
    // Names that lead to no report, and reports that are not data reports, are left out here and
    // in the destination tree alike.
    if (!report || !report->IsDataReport())
      continue;
    auto *item = new QListWidgetItem(gbk::ToQString(ScriptReportCaption(*report, sourceMode_)),
                                     SourceReports);
    // The item shows a caption that depends on the mode. The name kept as its data is what pairing
    // and dragging read, so the two must not be swapped.
    item->setData(Qt::UserRole, gbk::ToQString(report->Name));
    item->setForeground(Qt::blue);
  }
}

void TfrmDefineScript::SetReportMode(bool sourceList, int mode) {
  (sourceList ? sourceMode_ : destMode_) = mode;
  // Both lists are filled again whichever mode changed, because the couple tree shows its source
  // lines in the source mode and its top lines in the destination mode.
  FillSourceReports();
  FillCouples();
}

void TfrmDefineScript::FillCouples() {
  // The line picked before stays picked.
  std::string pickedDest, pickedSource;
  // The picked names are copied before the tree is cleared, since the items go with it. A top line
  // leaves pickedSource empty, which is how the two kinds are told apart below. If the picked
  // source line has been deleted, neither kind matches and nothing is picked.
  if (const QTreeWidgetItem *picked = Couples->currentItem()) {
    const QTreeWidgetItem *top = picked->parent() ? picked->parent() : picked;
    pickedDest = gbk::FromQString(top->data(0, Qt::UserRole).toString());
    if (picked->parent())
      pickedSource = gbk::FromQString(picked->data(0, Qt::UserRole).toString());
  }
  Couples->clear();
  QTreeWidgetItem *repicked = nullptr;
  const auto addReport = [&](const std::string &name, const taskmodel::TReport *report,
                             const TReportCouple *couple) {
    // A couple whose report the task lacks arrives with no report and is shown under its raw name.
    // The same goes for a source report below that the source task does not have.
    auto *top = new QTreeWidgetItem(
        Couples, {gbk::ToQString(report ? ScriptReportCaption(*report, destMode_) : name)});
    top->setData(0, Qt::UserRole, gbk::ToQString(name));
    QFont bold = top->font(0);
    bold.setBold(true);
    top->setFont(0, bold);
    if (gbk::SameText(name, pickedDest) && pickedSource.empty())
      repicked = top;
    if (!couple)
      return;
    for (const auto &source : couple->Sources()) {
      const taskmodel::TReport *from =
          script_.SourceTask() ? ScriptEditorReport(*script_.SourceTask(), source->SourceReport())
                               : nullptr;
      const std::string shown =
          from ? ScriptReportCaption(*from, sourceMode_) : source->SourceReport();
      auto *line = new QTreeWidgetItem(top, {gbk::ToQString(shown)});
      line->setData(0, Qt::UserRole, gbk::ToQString(source->SourceReport()));
      line->setIcon(0, ListPicture(TListPicture::Delete));
      line->setForeground(0, Qt::blue);
      line->setToolTip(0, gbk::ToQString(shown));
      if (source->IsComplete())
        line->setIcon(1, ListPicture(TListPicture::Complete));
      if (gbk::SameText(name, pickedDest) && gbk::SameText(source->SourceReport(), pickedSource))
        repicked = line;
    }
  };
  // Every destination report, each with the sources of its couple; then a
  // couple whose report the task lacks (a script read from a file), so it
  // can still be seen and deleted.
  std::set<const TReportCouple *> listed;
  // listed collects the couples already shown. A report without a couple puts a null into it,
  // which matches none of the couples checked afterwards.
  const taskmodel::TTask *dest = script_.DestTask();
  for (int i = 0; dest && i < dest->DataReports.Count(); ++i) {
    const taskmodel::TReport *report = ScriptEditorReport(*dest, dest->DataReports.Name(i));
    if (!report || !report->IsDataReport())
      continue;
    const TReportCouple *couple = script_.CoupleByDest(report->Name);
    listed.insert(couple);
    addReport(report->Name, report, couple);
  }
  for (const auto &couple : script_.Couples())
    if (!listed.contains(couple.get()))
      addReport(couple->DestReport(), nullptr, couple.get());
  Couples->expandAll();
  if (repicked)
    Couples->setCurrentItem(repicked);
}

// Pairs the current source report with the destination report picked in the tree, where a source
// line stands for the report above it. With nothing picked, the source's own name is looked up in
// the destination task: source S1 goes to destination S1, or nowhere if there is none.
void TfrmDefineScript::PairReports() {
  const QListWidgetItem *from = SourceReports->currentItem();
  const QTreeWidgetItem *to = Couples->currentItem();
  const taskmodel::TTask *source = script_.SourceTask(), *dest = script_.DestTask();
  if (!from || !source || !dest)
    return;
  const std::string sourceName = gbk::FromQString(from->data(Qt::UserRole).toString());
  std::string destName = sourceName;
  if (to)
    destName =
        gbk::FromQString((to->parent() ? to->parent() : to)->data(0, Qt::UserRole).toString());
  const taskmodel::TReport *sourceReport = ScriptEditorReport(*source, sourceName);
  const taskmodel::TReport *destReport = ScriptEditorReport(*dest, destName);
  if (!sourceReport || !destReport)
    return;
  ShowFailures(this, [&] {
    // The destination's name is taken from the report that was found, so the couple carries the
    // task's own spelling.
    script_.AddReportPair(sourceName, destReport->Name, ReportTypeWord(*dest, *destReport),
                          ReportTypeWord(*source, *sourceReport));
  });
  FillCouples();
}

// Does what ">" does by making the dragged report the current one. The destination needs no
// argument, because the drop target has already moved the tree's current item to the one under the
// mouse.
void TfrmDefineScript::DropReport(const std::string &sourceReport) {
  for (int i = 0; i < SourceReports->count(); ++i)
    if (gbk::FromQString(SourceReports->item(i)->data(Qt::UserRole).toString()) == sourceReport) {
      SourceReports->setCurrentRow(i);
      PairReports();
      return;
    }
}

void TfrmDefineScript::Unpair() {
  const QTreeWidgetItem *item = Couples->currentItem();
  if (!item)
    return;
  // A top line removes the whole couple at once. A source line goes through DeleteSourceLine,
  // which asks first.
  if (!item->parent()) {
    script_.DeleteCouple(gbk::FromQString(item->data(0, Qt::UserRole).toString()));
    FillCouples();
  } else {
    DeleteSourceLine(gbk::FromQString(item->parent()->data(0, Qt::UserRole).toString()),
                     gbk::FromQString(item->data(0, Qt::UserRole).toString()));
  }
}

// Shared by the "<" button and the delete picture. The question comes only after the pair is known
// to exist, so a stale name ends quietly.
void TfrmDefineScript::DeleteSourceLine(const std::string &destReport,
                                        const std::string &sourceReport) {
  TReportCouple *couple = script_.CoupleByDest(destReport);
  if (!couple || !couple->SourceByName(sourceReport) ||
      !controls::AskYesNo("你确定要删除对应关系吗?", this))
    return;
  couple->DeleteSource(sourceReport);
  // A couple without sources would still be listed as one, so it goes along with its last source.
  // The couple pointer is not used after that.
  if (couple->Sources().empty())
    script_.DeleteCouple(destReport);
  FillCouples();
}

void TfrmDefineScript::EditText() {
  ShowFailures(this, [this] {
    // The whole script text is kept in hiddenText_ and only the report section is shown.
    // AcceptText puts the edited section back into that text, so the remaining parts survive
    // although the user does not see them here.
    hiddenText_ = script_.SaveToText();
    Text->setPlainText(gbk::ToQString(ReportSectionOf(hiddenText_)));
    Pages->setCurrentIndex(1);
  });
}

bool TfrmDefineScript::AcceptText() {
  std::string section = gbk::FromQString(Text->toPlainText());
  // The text box keeps LF; the script's lines end with CR LF.
  std::string lines;
  // Any CR is dropped and one is put before each LF, so "A\nB" becomes "A\r\nB" and an existing CR
  // LF is not doubled. Going byte by byte does not split a Chinese character, as the second byte
  // of a GBK pair is 0x40 or above.
  for (char c : section) {
    if (c == '\n')
      lines += '\r';
    if (c != '\r')
      lines += c;
  }
  const std::string text = WithReportSection(hiddenText_, lines);
  // The text is tried on a separate script first. If it cannot be read, the error is shown, the
  // page stays open with the user's text and script_ keeps its pairs.
  TUpdateScript check;
  try {
    check.LoadFromText(text);
  } catch (const std::exception &e) {
    controls::ShowError(e.what(), this);
    return false;
  }
  script_.LoadFromText(text);
  Pages->setCurrentIndex(0);
  FillCouples();
  return true;
}

// An incomplete script is refused before the file is touched, and the form stays open.
bool TfrmDefineScript::Finish() {
  if (!script_.IsComplete()) {
    controls::ShowError(ScriptNotCompleteText, this);
    return false;
  }
  // ShowFailures gives no result that is used here, so the flag records whether the save got
  // through. The dialog is accepted only then, which lets EditUpdateScript read acceptance as
  // saved.
  bool saved = false;
  ShowFailures(this, [&] {
    script_.SaveToFile(path_);
    saved = true;
  });
  if (saved)
    accept();
  return saved;
}

// Defined here because destroying calc_ needs the complete TScriptTaskCalc type, which this file
// includes.
TfrmDefineScript::~TfrmDefineScript() = default;

// Built on first use and then kept for the life of the form. It dereferences the source task, so
// callers make sure there is one: OpenCells tests it, and MapFormula gets here only after finding
// a report in it.
TScriptTaskCalc &TfrmDefineScript::Calc() {
  if (!calc_)
    calc_ = std::make_unique<TScriptTaskCalc>(*script_.SourceTask());
  return *calc_;
}

// Opens the cell page for one source of one couple. The checks come first, so a refused call
// changes neither the names nor the clone. From here on the cell methods find their couple and
// source through cellDest_ and cellSource_.
void TfrmDefineScript::OpenCells(const std::string &destReport, const std::string &sourceReport) {
  const TReportCouple *couple = script_.CoupleByDest(destReport);
  const taskmodel::TTask *source = script_.SourceTask(), *dest = script_.DestTask();
  if (!couple || !couple->SourceByName(sourceReport) || !source || !dest)
    return;
  const taskmodel::TReport *from = ScriptEditorReport(*source, sourceReport);
  const taskmodel::TReport *to = ScriptEditorReport(*dest, destReport);
  if (!from || !to)
    return;
  // Formulas are read on the source task from here on (use counts, ">").
  Calc();
  cellDest_ = destReport;
  cellSource_ = sourceReport;
  // Taken before the first edit, since the cell page changes script_ at once. CancelCells puts
  // this copy back and AcceptCells throws it away.
  clone_ = script_.CloneCouple(destReport);
  const std::string sourceText =
      source->TaskCaption + "--" + ScriptReportCaption(*from, sourceMode_) + "表元";
  const std::string destText =
      dest->TaskCaption + "--" + ScriptReportCaption(*to, destMode_) + " 表元:";
  SourceHeading->setText(gbk::ToQString(CellPageHeading(sourceText)));
  SourceHeading->setToolTip(gbk::ToQString(sourceText));
  DestHeading->setText(gbk::ToQString(CellPageHeading(destText)));
  DestHeading->setToolTip(gbk::ToQString(destText));
  Formula->clear();
  FillCells();
  Pages->setCurrentIndex(2);
}

void TfrmDefineScript::SetCellOrder(bool sourceList, int order) {
  (sourceList ? sourceOrder_ : destOrder_) = sourceList ? order : std::min(order, CellsByRow);
  FillCells();
}

// Rebuilds both cell lists from the script. Item i of a tree is entry i of sourceCells_ or
// destCells_, and PickedCells depends on that match, so the trees must not be sorted or added to
// elsewhere. Without a couple or one of the reports both trees stay empty.
void TfrmDefineScript::FillCells() {
  const TReportCouple *couple = script_.CoupleByDest(cellDest_);
  const taskmodel::TReport *from =
      script_.SourceTask() ? ScriptEditorReport(*script_.SourceTask(), cellSource_) : nullptr;
  const taskmodel::TReport *to =
      script_.DestTask() ? ScriptEditorReport(*script_.DestTask(), cellDest_) : nullptr;
  SourceCells->clear();
  DestCells->clear();
  if (!couple || !from || !to)
    return;
  sourceCells_ = ScriptCellList(*script_.SourceTask(), *from, sourceOrder_, &script_);
  destCells_ = ScriptCellList(*script_.DestTask(), *to, destOrder_);
  const bool hints = Hints->isChecked();
  for (const TScriptCell &cell : sourceCells_) {
    // Counts the uses of the cell in the script; an unused cell gets a blank instead of a 0.
    const int uses = script_.SourceCellUses(cellSource_, cell.Field);
    auto *item = new QTreeWidgetItem(
        SourceCells, {gbk::ToQString(cell.Text), uses > 0 ? QString::number(uses) : QString()});
    item->setData(0, Qt::UserRole, gbk::ToQString(cell.Field));
    if (hints)
      item->setToolTip(0, item->text(0));
  }
  for (const TScriptCell &cell : destCells_) {
    const std::string shown = ShownPairText(script_, *couple, cell.Field, cellSource_);
    auto *item = new QTreeWidgetItem(DestCells, {gbk::ToQString(cell.Text), gbk::ToQString(shown)});
    item->setData(0, Qt::UserRole, gbk::ToQString(cell.Field));
    if (!shown.empty())
      item->setIcon(1, ListPicture(TListPicture::Arrow));
    if (hints) {
      item->setToolTip(0, item->text(0));
      item->setToolTip(1, item->text(1));
    }
  }
  SourceCells->resizeColumnToContents(0);
  // Half the list's width goes to the cell names, but at least 120 pixels: a width of 300 gives
  // 150, one of 200 gives 120.
  DestCells->setColumnWidth(0, std::max(DestCells->width() / 2, 120));
}

// Returns the cells behind the selected rows in list order, and their row numbers too when rows is
// given. The loop stops at the shorter of tree and vector, so an emptied tree picks nothing even
// while the vector still holds earlier cells.
std::vector<TScriptCell> TfrmDefineScript::PickedCells(QTreeWidget *list,
                                                       const std::vector<TScriptCell> &cells,
                                                       std::vector<int> *rows) const {
  std::vector<TScriptCell> picked;
  for (int i = 0; i < list->topLevelItemCount() && i < static_cast<int>(cells.size()); ++i)
    if (list->topLevelItem(i)->isSelected()) {
      picked.push_back(cells[static_cast<std::size_t>(i)]);
      if (rows)
        rows->push_back(i);
    }
  return picked;
}

void TfrmDefineScript::MapCells() {
  TReportCouple *couple = script_.CoupleByDest(cellDest_);
  const std::vector<TScriptCell> sources = PickedCells(SourceCells, sourceCells_);
  if (!couple || sources.empty())
    return;
  // MapPickedCells gets row numbers, not cells, for the destination. Selecting rows 2 and 5 gives
  // {2, 5}; with none selected the current row is used; without a current row the list is passed
  // on empty, as after a drop beside the items.
  std::vector<int> rows;
  PickedCells(DestCells, destCells_, &rows);
  if (rows.empty() && DestCells->currentItem())
    rows.push_back(DestCells->indexOfTopLevelItem(DestCells->currentItem()));
  ShowFailures(this, [&] { MapPickedCells(*couple, cellSource_, sources, destCells_, rows); });
  FillCells();
}

// Turns the dragged fields into the source list's selection and then does what ">" does. Fields
// that match no row are passed over, and if none match MapCells ends without a change.
void TfrmDefineScript::DropCells(const std::vector<std::string> &sourceFields) {
  SourceCells->clearSelection();
  for (int i = 0; i < SourceCells->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = SourceCells->topLevelItem(i);
    const std::string field = gbk::FromQString(item->data(0, Qt::UserRole).toString());
    if (std::find(sourceFields.begin(), sourceFields.end(), field) != sourceFields.end())
      item->setSelected(true);
  }
  MapCells();
}

void TfrmDefineScript::UnmapCells() {
  TReportCouple *couple = script_.CoupleByDest(cellDest_);
  if (!couple)
    return;
  // Unmapping goes by the destination field alone. cellSource_ is not passed, so the couple itself
  // settles which source's pair is removed.
  for (const TScriptCell &cell : PickedCells(DestCells, destCells_))
    couple->UnmapCell(cell.Field);
  FillCells();
}

void TfrmDefineScript::MapFormula() {
  TReportCouple *couple = script_.CoupleByDest(cellDest_);
  taskmodel::TReport *from =
      script_.SourceTask() ? ScriptEditorReport(*script_.SourceTask(), cellSource_) : nullptr;
  // The trimmed text is used only to tell a blank formula; the text goes on as typed.
  const std::string formula = gbk::FromQString(Formula->text());
  const std::vector<TScriptCell> dests = PickedCells(DestCells, destCells_);
  if (!couple || !from || rtl::Trim(formula).empty() || dests.empty())
    return;
  // Calc may be called here because a report found in the source task means that the task is
  // there. The refill below runs whether or not the mapping succeeded.
  ShowFailures(this, [&] { MapCellFormula(*couple, Calc(), *from, formula, dests); });
  FillCells();
}

// Keeps the edits made on the cell page. If the check of the source against the two reports fails,
// the page stays open with the clone still held, so the user can correct the pairs or cancel. When
// the source or a report cannot be found, there is nothing to check and the page just closes.
bool TfrmDefineScript::AcceptCells() {
  TReportCouple *couple = script_.CoupleByDest(cellDest_);
  TReportSource *source = couple ? couple->SourceByName(cellSource_) : nullptr;
  const taskmodel::TReport *from =
      script_.SourceTask() ? ScriptEditorReport(*script_.SourceTask(), cellSource_) : nullptr;
  const taskmodel::TReport *to =
      script_.DestTask() ? ScriptEditorReport(*script_.DestTask(), cellDest_) : nullptr;
  if (source && from && to) {
    try {
      source->Validate(*to, *from);
    } catch (const std::exception &e) {
      controls::ShowError(e.what(), this);
      return false;
    }
  }
  clone_.reset();
  Pages->setCurrentIndex(0);
  FillCouples();
  return true;
}

// The edits are already in script_, so going back means putting the clone in place of the edited
// couple. The report page is filled again because its finished ticks may differ.
void TfrmDefineScript::CancelCells() {
  if (clone_)
    script_.RestoreCouple(*clone_);
  clone_.reset();
  Pages->setCurrentIndex(0);
  FillCouples();
}

// Writes the destination cells in their present order, each with the pair text the list shows for
// the current source. Unpaired cells are written too. A failed write throws, and the export
// button's handler passes that to ShowFailures.
void TfrmDefineScript::ExportCells(const std::string &path) {
  std::vector<std::pair<std::string, std::string>> rows;
  const TReportCouple *couple = script_.CoupleByDest(cellDest_);
  for (const TScriptCell &cell : destCells_)
    rows.emplace_back(cell.Text,
                      couple ? ShownPairText(script_, *couple, cell.Field, cellSource_) : "");
  fs::ReplaceFile(path, CellPairsText(rows));
}

// Runs the form as a modal dialog. True means that the script was saved to path, as Finish accepts
// only after a save; cancelling gives false and leaves the file as it was.
bool EditUpdateScript(taskmodel::TTask &source, taskmodel::TTask &dest, const std::string &path,
                      QWidget *owner) {
  TfrmDefineScript form(source, dest, path, owner);
  return common::widgets::RunDialog(form) == QDialog::Accepted;
}

} // namespace datatools
