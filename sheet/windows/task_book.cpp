/*
 * Shows a workbook model as a window: a tab strip with buttons at the bottom, two rulers, and one
 * sheet view per opened sheet, of which shown_ is the visible one. User actions go to the model,
 * and the model answers through the hooks set in the constructor, which update tabs, views and
 * message boxes. Switching a sheet runs ViewOf, UpdateChildVisibility, Relayout and FillRulers in
 * that order, each relying on the state left by the one before. Commands that may throw run inside
 * Guarded. The model must outlive the window, whose destructor clears the hooks again.
 */
#include "sheet/windows/task_book.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "common/text/numeral_text.h"
#include "common/widgets/message_boxes.h"
#include "controls/header/row_col_header.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/audits/report_fill_notes.h"
#include "sheet/model/print/page_canvas.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/sheet_rulers.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/task.h"

namespace sheet {

namespace {

// These numbers travel as plain int through MakeButton to BookButtonPicture, where a number
// without a case of its own gets the page picture, as bpNote does.
enum BookPicture { bpUnitPane = 1, bpReports, bpSelectNone, bpSelectAll, bpQuery, bpNote };

// The buttons' small pictures, drawn rather than loaded.
QPixmap BookButtonPicture(int picture) {
  QPixmap pixmap(16, 16);
  pixmap.fill(picture == bpNote ? QColor(192, 192, 192) : Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(QColor(40, 40, 40));
  switch (picture) {
  case bpUnitPane: // a small tree
    p.drawRect(1, 1, 5, 4);
    p.drawLine(3, 5, 3, 12);
    p.drawLine(3, 8, 8, 8);
    p.drawLine(3, 12, 8, 12);
    p.drawRect(9, 6, 5, 4);
    p.drawRect(9, 10, 5, 4);
    break;
  case bpReports: // a list of sheets
    // y takes the values 2, 7 and 12, which gives three bars within the 16 pixels.
    for (int y = 2; y <= 12; y += 5)
      p.drawRect(2, y, 12, 3);
    break;
  case bpSelectNone:
  case bpSelectAll:
    p.setBrush(picture == bpSelectAll ? QColor(40, 40, 40) : QColor(Qt::white));
    p.drawPolygon(QPolygon({QPoint(14, 2), QPoint(14, 14), QPoint(2, 14)}));
    break;
  case bpQuery:
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 14, 14);
    break;
  default: // a page of text
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 14);
    for (int y = 4; y <= 12; y += 3)
      p.drawLine(5, y, 11, y);
    break;
  }
  return pixmap;
}

// The rulers name columns by letters and rows by numbers.
class BookRuler : public controls::TRowColHeader {
public:
  using TRowColHeader::TRowColHeader;
  // Indexes start at 0, so row index 0 reads "1"; a column index goes to ColumnNameOf unchanged.
  std::string ItemText(int index) const override {
    return Horizontal() ? common::ColumnNameOf(index) : std::to_string(index + 1);
  }
};

// The export's dialogs over the workbook's window.
class BookNotesPrompts : public sheet::model::INotesExportPrompts {
public:
  explicit BookNotesPrompts(TTaskBook &book) : book_(book) {}
  // The proposed path is turned into native form for the dialog and the chosen one back again. The
  // extension is put straight after the asterisk, so it has to bring its own dot: ".txt" gives
  // "(*.txt)". A cancelled dialog returns an empty string.
  std::string ChooseSaveFile(const std::string &proposed, const std::string &filter,
                             const std::string &extension) override {
    const QString chosen = QFileDialog::getSaveFileName(
        &book_, QString(), QString::fromStdString(fs::ToNative(proposed)),
        gbk::ToQString(filter) + QStringLiteral(" (*") + QString::fromStdString(extension) + ")");
    return chosen.isEmpty() ? std::string() : fs::FromNative(chosen.toStdString());
  }
  bool AskYesNo(const std::string &text) override {
    return common::widgets::ShowMessageBox(text, sheet::model::PromptCaption,
                                           lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           &book_) == lib::IDYES;
  }
  void ShowMessage(const std::string &text) override {
    if (book_.ShowMessage)
      book_.ShowMessage(text);
  }
  void OpenFile(const std::string &path) override {
    if (book_.OpenDocument)
      book_.OpenDocument(fs::ToNative(path));
  }

private:
  TTaskBook &book_;
};

} // namespace

// Child widgets are created with this window as parent, so Qt deletes them with it. The hooks put
// into the model capture this window, and each of them has to be cleared in the destructor; a hook
// added here needs its line there.
TTaskBook::TTaskBook(model::TBookModel &model, QWidget *parent)
    : QWidget(parent), model_(model), tabs_(new QTabBar(this)),
      columnRuler_(new BookRuler(this, true)), rowRuler_(new BookRuler(this, false)) {
  // Without the automatic fill Qt would not paint the palette's white window colour behind the
  // children.
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setUsesScrollButtons(true);
  selectAllButton_ = MakeButton("全选/取消全选", bpSelectNone);
  unitPaneButton_ = MakeButton("显示/隐藏报表户窗口", bpUnitPane);
  reportButton_ = MakeButton("选择报表", bpReports);
  noteButton_ = MakeButton("单击这里显示填报说明", bpNote);
  noteButton_->hide();
  tabMenu_ = new QMenu(this);
  connect(tabMenu_->addAction(gbk::ToQString(sheet::model::SaveNotesAsTextCaption)),
          &QAction::triggered, this, [this] { SaveNotesAsText(); });
  connect(tabMenu_->addAction(gbk::ToQString(sheet::model::SaveNotesAsWordCaption)),
          &QAction::triggered, this, [this] { SaveNotesAsWord(); });
  tabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabs_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The main form shows its own menu for the strip when it has one.
    if (taskmodel::Messenger().OnPopupMenu)
      taskmodel::Messenger().RequestPopupMenu(tabs_);
    else
      tabMenu_->popup(tabs_->mapToGlobal(at));
  });
  // ShowMessage and OpenDocument are only defaults and can be replaced or emptied from outside,
  // which is why their callers test them before each call.
  ShowMessage = [this](const std::string &text) {
    common::widgets::ShowMessageBox(text, sheet::model::PromptCaption,
                                    lib::MB_OK | lib::MB_ICONINFORMATION | lib::MB_TOPMOST, this);
  };
  OpenDocument = [](const std::string &nativePath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(nativePath)));
  };

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // Changes made by TabsChanged itself must not select a sheet again, and Qt reports index -1
    // once the strip has no tabs left.
    if (syncingTabs_ || index < 0)
      return;
    if (!Guarded([&] { model_.SelectTab(index); }))
      TabsChanged(); // the tab stays where it was
  });
  connect(unitPaneButton_, &QToolButton::clicked, this,
          [this] { taskmodel::Messenger().NotifyButtonClick(unitPaneButton_, 0); });
  connect(reportButton_, &QToolButton::clicked, this,
          [this] { taskmodel::Messenger().RequestReportManage(&model_); });
  connect(noteButton_, &QToolButton::clicked, this, [this] { OpenNoteFile(); });
  connect(selectAllButton_, &QToolButton::clicked, this, [this] { SelectAllClicked(); });
  for (controls::TRowColHeader *ruler : {columnRuler_, rowRuler_}) {
    // The rulers mark nothing of their own: a right click leaves no item
    // selected.
    ruler->OnRightClick = [](controls::THeaderStrip &strip, QPoint) { strip.SetSelection(-1, -1); };
    // The strip already holds the dragged sizes, so only the view needs a sync. After an automatic
    // fit the size comes from the cell texts, and the rulers are refilled first.
    ruler->OnResized = [this](controls::THeaderStrip &strip, bool horizontal) {
      taskmodel::TReport *report = model_.CurrentReport();
      if (!report)
        return;
      const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
      ApplyRulerResize(*report, strip, horizontal, ctrl);
      if (TRpSheet *view = CurrentView())
        view->Sync();
    };
    ruler->OnBorderDblClick = [this, ruler](controls::THeaderStrip &, int border) {
      taskmodel::TReport *report = model_.CurrentReport();
      if (!report || !RulerItemAutoFit(*report, ruler == columnRuler_, border))
        return;
      FillRulers();
      if (TRpSheet *view = CurrentView())
        view->Sync();
    };
  }

  model_.OnTabsChanged = [this] { TabsChanged(); };
  model_.OnSheetSwitched = [this](sheet::model::TBookSheet *sheet) { SheetSwitched(sheet); };
  // Views are made on first use, so a sheet without an entry has never been opened here and needs
  // no repaint.
  model_.OnSheetRepaint = [this](sheet::model::TBookSheet &sheet) {
    auto found = views_.find(&sheet);
    if (found != views_.end())
      found->second->Sync();
  };
  // Everything that points at the view is let go before views_.erase destroys it: shown_, the
  // report's OnSelect hook and the grid entry, whose widget was requested with this view's
  // viewport.
  model_.OnSheetClosing = [this](sheet::model::TBookSheet &sheet) {
    auto found = views_.find(&sheet);
    if (found == views_.end())
      return;
    if (shown_ == found->second.get())
      shown_ = nullptr;
    if (sheet.Report)
      sheet.Report->OnSelect = nullptr;
    grids_.erase(&sheet);
    views_.erase(found);
  };
  model_.AskYesNo = [this](const std::string &text, const std::string &caption) {
    return common::widgets::ShowMessageBox(text, caption, lib::MB_YESNO | lib::MB_ICONQUESTION,
                                           this) == lib::IDYES;
  };
  // ShowMessage is looked up at the time of the call, so a replacement set later also serves the
  // model.
  model_.ShowInfo = [this](const std::string &text) {
    if (ShowMessage)
      ShowMessage(text);
  };
  model_.AskYesNoCancel = [this](const std::string &text, const std::string &caption) {
    const int answer = common::widgets::ShowMessageBox(
        text, caption, lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
    // Anything other than a clear yes or no, such as a closed box, counts as Cancel.
    return answer == lib::IDYES  ? sheet::model::TBookAnswer::Yes
           : answer == lib::IDNO ? sheet::model::TBookAnswer::No
                                 : sheet::model::TBookAnswer::Cancel;
  };
  model_.Inform = [this](const std::string &text, const std::string &caption) {
    common::widgets::ShowMessageBox(text, caption, lib::MB_OK | lib::MB_ICONINFORMATION, this);
  };
  // Makes the wait object the model's progress target while the work runs. The former target is
  // put back on both ways out, so a nested run returns progress to the outer one, and an exception
  // still reaches the caller.
  model_.RunUnderWait = [this](const std::string &caption, const std::function<void()> &work) {
    controls::THZWaitObj &wait = controls::HZWaitObj();
    const controls::THZWaitScope scope(wait, caption);
    lib::IProgress *before = model_.Progress;
    model_.Progress = &wait;
    try {
      work();
    } catch (...) {
      model_.Progress = before;
      throw;
    }
    model_.Progress = before;
  };
  // The sheet-changed notice waits until the events queued now are handled.
  model_.PostDeferred = [this](std::function<void()> call) {
    // The call is queued on this window, so Qt drops it if the window is destroyed before it runs.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  };
}

// Clears the hooks first so the model can't call into a window that is half gone. The keys of
// views_ are plain pointers that get dereferenced here, so the sheets must still be alive; closed
// ones have been taken out by OnSheetClosing. The views are destroyed here, before Qt deletes the
// remaining children.
TTaskBook::~TTaskBook() {
  model_.OnTabsChanged = nullptr;
  model_.OnSheetSwitched = nullptr;
  model_.OnSheetRepaint = nullptr;
  model_.OnSheetClosing = nullptr;
  model_.AskYesNo = nullptr;
  model_.AskYesNoCancel = nullptr;
  model_.ShowInfo = nullptr;
  model_.Inform = nullptr;
  model_.PostDeferred = nullptr;
  model_.RunUnderWait = nullptr;
  shown_ = nullptr;
  for (const auto &[sheet, view] : views_)
    if (sheet->Report)
      sheet->Report->OnSelect = nullptr;
  views_.clear();
}

QToolButton *TTaskBook::MakeButton(const char *hint, int picture) {
  auto *button = new QToolButton(this);
  button->setToolTip(gbk::ToQString(hint));
  button->setIcon(BookButtonPicture(picture));
  button->setAutoRaise(true);
  button->resize(ButtonSize, ButtonSize);
  return button;
}

// Returns false when the command ended in an rtl::Exception, a user's cancel included, so a caller
// can undo its own display, as the tab handler does. Exceptions of other types pass through.
bool TTaskBook::Guarded(const std::function<void()> &command) {
  try {
    command();
    return true;
  } catch (const rtl::Exception &e) {
    // An empty message, or the user's stop of a long run, ends a command
    // silently.
    if (!lib::IsCancelException(e) && ShowMessage)
      ShowMessage(e.Message);
    return false;
  }
}

// A failed build is reported by Guarded and the layout still runs, so the button for the note file
// gets its place either way.
void TTaskBook::ShowTask() {
  noteFile_ = model_.Task().Paths().NoteFile();
  Guarded([this] { model_.BuildSheets(); });
  Relayout();
}

// Creates the view at the first request and returns the same one afterwards; null gives null. A
// new view starts hidden, and SheetSwitched shows it once it has been placed. Its hooks are set
// only here, so a sync of the view also moves the rulers and the grid.
TRpSheet *TTaskBook::ViewOf(sheet::model::TBookSheet *sheet) {
  if (!sheet)
    return nullptr;
  auto &view = views_[sheet];
  if (!view) {
    view = std::make_unique<TRpSheet>(*sheet->Model, this);
    view->hide();
    view->OnPaintLinkedRows = LinkedRowsPainter(printTask_);
    view->OnSynced = [this] {
      SyncRulers();
      PlaceGrid();
    };
    sheet->Report->OnSelect = [this](taskmodel::TReport &report,
                                     const taskmodel::TCellRange &range) {
      SheetSelectionChanged(report, range);
    };
    if (sheet->Grid)
      grids_[sheet] = sheet->Grid->Widget(view->viewport());
  }
  return view.get();
}

TRpSheet *TTaskBook::CurrentView() const {
  return shown_;
}

// Fits the strip to the model's captions by reusing tabs: going from 5 to 3 captions removes tabs
// 4 and 3 and renames the first three. syncingTabs_ stays set throughout, since removing, adding
// and selecting tabs would otherwise come back as user selections.
void TTaskBook::TabsChanged() {
  syncingTabs_ = true;
  const std::vector<std::string> captions = model_.TabCaptions();
  while (tabs_->count() > static_cast<int>(captions.size()))
    tabs_->removeTab(tabs_->count() - 1);
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    if (i < tabs_->count())
      tabs_->setTabText(i, gbk::ToQString(captions[static_cast<std::size_t>(i)]));
    else
      tabs_->addTab(gbk::ToQString(captions[static_cast<std::size_t>(i)]));
  }
  // The model decides which tab is current, so this also puts the strip back after a refused
  // switch.
  tabs_->setCurrentIndex(model_.CurrentTab());
  syncingTabs_ = false;
}

// shown_ is set before the layout because Relayout places and zooms that view. The view becomes
// visible only after that, so it doesn't appear at an old position. A null sheet leaves no view
// shown.
void TTaskBook::SheetSwitched(sheet::model::TBookSheet *sheet) {
  TRpSheet *view = ViewOf(sheet);
  if (shown_ && shown_ != view)
    shown_->hide();
  shown_ = view;
  UpdateChildVisibility();
  Relayout();
  if (view) {
    FillRulers();
    view->show();
    view->Sync();
    view->setFocus();
  }
}

// Rulers need a report without frozen rows or columns, and the corner button appears as soon as
// either ruler does. Only visibility changes here; callers run Relayout next, because positions
// depend on which children are hidden.
void TTaskBook::UpdateChildVisibility() {
  taskmodel::TReport *report = model_.CurrentReport();
  const bool frozen = report && report->Geometry().HasFrozenRowsCols();
  reportButton_->setVisible(true);
  tabs_->setVisible(true);
  columnRuler_->setVisible(report && !frozen && columnRulerShown_);
  rowRuler_->setVisible(report && !frozen && rowRulerShown_);
  selectAllButton_->setVisible(report && !frozen && (columnRulerShown_ || rowRulerShown_));
  const bool queryMode = model_.Task().Context().InputMode == 1;
  // The picture goes back to "none" here whatever the selection is; SelectAllClicked sets it again
  // on its next full select or clear.
  selectAllButton_->setIcon(BookButtonPicture(queryMode ? bpQuery : bpSelectNone));
  selectAllButton_->setToolTip(
      gbk::ToQString(queryMode ? "显示/隐藏示例查询窗口" : "全选/取消全选"));
}

void TTaskBook::SetRulersShown(bool columns, bool rows) {
  columnRulerShown_ = columns;
  rowRulerShown_ = rows;
  UpdateChildVisibility();
  Relayout();
}

// Places children from the outside in: buttons and tabs along the bottom, then the check pane on
// the right, then rulers and view in what remains. It reads the hidden flags, so visibility has to
// be settled beforehand. Sizes are held at zero or more for a window smaller than its bars.
void TTaskBook::Relayout() {
  const QRect client = rect();
  selectAllButton_->setGeometry(client.left(), client.top(), ButtonSize, ButtonSize);
  int left = client.left();
  // QRect's bottom and right are the last pixel inside, hence the + 1 to get the true edge.
  const int bottom = client.bottom() + 1 - ButtonSize;
  unitPaneButton_->setGeometry(left, bottom, ButtonSize, ButtonSize);
  left += ButtonSize;
  reportButton_->setGeometry(left, bottom, ButtonSize, ButtonSize);
  left += ButtonSize;
  noteButton_->setVisible(!noteFile_.empty());
  if (!noteFile_.empty()) {
    noteButton_->setGeometry(left, bottom, ButtonSize, ButtonSize);
    left += ButtonSize;
  }
  tabs_->setGeometry(left, bottom, std::max(0, client.right() + 1 - left), ButtonSize);

  // Laid out before the window first shows too: a child counts as shown
  // when it is not hidden itself.
  int right = client.right() + 1;
  if (checkAllPane_ && !checkAllPane_->isHidden()) {
    // The pane takes a third of the width: in a window 900 wide it starts at 600, and rulers and
    // view end there.
    const int paneWidth = client.width() / 3;
    right -= paneWidth;
    checkAllPane_->setGeometry(right, 0, paneWidth, bottom);
  }
  const int origin = !selectAllButton_->isHidden() ? RulerSize : 0;
  const int top = !columnRuler_->isHidden() ? RulerSize : 0;
  const int leftEdge = !rowRuler_->isHidden() ? RulerSize : 0;
  columnRuler_->setGeometry(origin, 0, std::max(0, right - origin), RulerSize);
  rowRuler_->setGeometry(0, origin, RulerSize, std::max(0, bottom - origin));
  if (shown_) {
    // The corner button is visible when either ruler is, so origin equals RulerSize then and the
    // view is moved in on both sides, even with one ruler alone. With no ruler it starts at 0, 0.
    const int x = std::max(leftEdge, origin == 0 ? 0 : origin);
    const int y = std::max(top, origin == 0 ? 0 : origin);
    shown_->setGeometry(x, y, std::max(0, right - x), std::max(0, bottom - y));
    // The zoom call takes the view's size, so it has to follow setGeometry. viewRate is used as an
    // index and is clamped to the zoom steps that exist.
    if (taskmodel::TReport *report = model_.CurrentReport())
      shown_->Model().Geometry().SetSheetZoom(
          std::clamp<int>(report->viewRate, 0, sheet::model::ZoomIndexCount - 1), shown_->width(),
          shown_->height());
    shown_->Sync();
  }
  selectAllButton_->raise();
  unitPaneButton_->raise();
  reportButton_->raise();
}

void TTaskBook::FillRulers() {
  taskmodel::TReport *report = model_.CurrentReport();
  if (!report)
    return;
  FillColumnRuler(*report, *columnRuler_);
  FillRowRuler(*report, *rowRuler_);
  // The guide window belongs to the view shown now, so it is set again on each fill; otherwise the
  // rulers would keep the viewport of an earlier sheet.
  if (shown_) {
    columnRuler_->SetGuideWindow(shown_->viewport());
    rowRuler_->SetGuideWindow(shown_->viewport());
  }
  SyncRulers();
}

void TTaskBook::SyncRulers() {
  if (!shown_)
    return;
  columnRuler_->SetScrollOffset(
      -shown_->Model().Geometry().ScrollPos(sheet::model::TScrollBar::Horizontal));
  rowRuler_->SetScrollOffset(
      -shown_->Model().Geometry().ScrollPos(sheet::model::TScrollBar::Vertical));
}

// Every opened report has this hook, so selections in reports other than the current one are
// ignored. The strip wants first and last index: column 2 with a span of 3 marks 2 to 4, and a
// span of 0 counts as 1.
void TTaskBook::SheetSelectionChanged(taskmodel::TReport &report,
                                      const taskmodel::TCellRange &range) {
  if (model_.CurrentReport() != &report)
    return;
  if (columnRulerShown_)
    columnRuler_->SetSelection(range.Col, range.Col + std::max(range.ColSpan, 1) - 1);
  if (rowRulerShown_)
    rowRuler_->SetSelection(range.Row, range.Row + std::max(range.RowSpan, 1) - 1);
}

// Runs after each sync of a view, so the grid follows scrolling and zooming. Sheets without a grid
// have no entry and are skipped.
void TTaskBook::PlaceGrid() {
  sheet::model::TBookSheet *sheet = model_.CurrentSheet();
  if (!sheet || !shown_)
    return;
  auto found = grids_.find(sheet);
  if (found == grids_.end() || !found->second)
    return;
  PlaceDataRowGrid(*found->second, *shown_);
}

// In input mode 1 the button toggles the query window, provided that hook is set; without it the
// click selects as usual.
void TTaskBook::SelectAllClicked() {
  if (model_.Task().Context().InputMode == 1 && ToggleQueryWindow) {
    ToggleQueryWindow();
    return;
  }
  sheet::model::TBookSheet *sheet = model_.CurrentSheet();
  if (!sheet)
    return;
  Guarded([&] {
    // An open edit is ended before the selection under it changes.
    if (sheet->Model->IsEditing())
      sheet->Model->EndEdit(false);
    taskmodel::TReport &report = *sheet->Report;
    // A variable-length table's rows: a selection goes, else every row.
    if (sheet::model::IPlanarGrid *grid = report.IsPlanar() ? sheet->Grid.get() : nullptr) {
      grid->HasSelectedRows() ? grid->ClearRowSelection() : grid->SelectAllRows();
      // Leaves only the lambda, and the button's picture stays as it is for row selections.
      return;
    }
    const taskmodel::TCellRange whole{0, 0, report.RowCount, report.ColCount};
    // Compared before the selection changes, so the picture set below shows the new state: a full
    // selection is cleared and gives bpSelectNone, anything else becomes a full one and gives
    // bpSelectAll.
    const bool all = report.Selection == whole;
    if (all)
      sheet->Model->ClearSelection();
    else
      sheet->Model->SelectAll();
    selectAllButton_->setIcon(BookButtonPicture(all ? bpSelectNone : bpSelectAll));
  });
}

void TTaskBook::SaveNotesAsText() {
  Guarded([this] {
    // Comes before the export and under the same guard, so an exception here is reported and
    // nothing is exported.
    model_.PostChanges(false, true);
    BookNotesPrompts own(*this);
    sheet::model::SaveNotesAsText(model_.Task(), NotesPrompts ? *NotesPrompts : own);
  });
}

void TTaskBook::SaveNotesAsWord() {
  Guarded([this] {
    model_.PostChanges(false, true);
    // The window's own dialogs serve only when NotesPrompts is not set. They live on the stack, so
    // the export must be done with them when it returns.
    BookNotesPrompts own(*this);
    sheet::model::SaveNotesAsWord(model_.Task(), NotesPrompts ? *NotesPrompts : own);
  });
}

// NoteFileRefusal returns the reason for not opening the file, and an empty text means it may be
// opened. The reason is then shown in place of the document.
void TTaskBook::OpenNoteFile() {
  if (noteFile_.empty())
    return;
  const std::string refusal = sheet::model::NoteFileRefusal(noteFile_);
  if (!refusal.empty()) {
    if (ShowMessage)
      ShowMessage(refusal);
    return;
  }
  if (OpenDocument)
    OpenDocument(fs::ToNative(noteFile_));
}

// Takes ownership and deletes the pane held before, so the same pane must not be passed twice;
// null just removes it. As a Qt::Tool it is a window of its own and takes no part in Relayout.
void TTaskBook::SetAuditPane(QWidget *pane) {
  delete auditPane_;
  auditPane_ = pane;
  if (pane) {
    pane->setParent(this, Qt::Tool);
    pane->hide();
  }
}

// Ownership works as in SetAuditPane, but this pane is a plain child inside the window. It starts
// hidden and gets its place from Relayout once ShowCheckAllPane makes it visible.
void TTaskBook::SetCheckAllPane(QWidget *pane) {
  delete checkAllPane_;
  checkAllPane_ = pane;
  if (pane) {
    pane->setParent(this);
    pane->hide();
  }
}

// Visibility is set first, since Relayout reserves the right third only for a pane that isn't
// hidden.
void TTaskBook::ShowCheckAllPane(bool shown) {
  if (checkAllPane_)
    checkAllPane_->setVisible(shown);
  Relayout();
}

void TTaskBook::resizeEvent(QResizeEvent *) {
  // A variable-length table being queried keeps its layout.
  if (model_.Task().Context().IsQueryInputMode() && model_.CurrentReport() &&
      model_.CurrentReport()->IsPlanar())
    return;
  // Relayout passes the new view size to the zoom call, so the rulers copy their pixel sizes
  // afterwards.
  Relayout();
  FillRulers();
}

} // namespace sheet
