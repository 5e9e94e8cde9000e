/*
 * Runs the dialog in which analysis templates are written and turned into reports. Each list entry
 * has a template file and may have a report file, shown on tab 0 and tab 1; Select loads them, and
 * Generate runs the template against the host, then saves both. Commands act on the visible tab
 * through CurrentView and on the selected entry through Current. Four members keep signals in
 * order: shown_ is the row whose files are loaded, page_ the tab last dealt with, switching_ marks
 * tab changes made by code and updating_ marks tool bar changes made by code. Commands that move
 * to a new entry call CheckSave first, because Select replaces both texts.
 */
#include "reports/forms/anlalyse_temple_form.h"

#include <cstdio>
#include <optional>

#include <QActionGroup>
#include <QColorDialog>
#include <QDropEvent>
#include <QFontComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/dialogs/value_boxes.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/richtext/rtf_document.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "reports/forms/templates/obj_sel_view.h"
#include "reports/templates/templet_editing.h"
#include "runtime/commands/small_commands.h"

namespace reports {

namespace {

QString TempleText(std::string_view gbk) {
  return gbk::ToQString(gbk);
}

// The caption doubles as the object name. RefreshToolBar finds the save button by it, so a changed
// caption must be changed there too.
QPushButton *TempleButton(const char *text, QWidget *parent, QLayout *layout) {
  auto *button = new QPushButton(TempleText(text), parent);
  button->setObjectName(TempleText(text));
  layout->addWidget(button);
  return button;
}

constexpr const char *TempletFileFilter =
    "Rich Text Files (*.RTF)|*.RTF;*.rtf|Text Files (*.TXT)|*.TXT;*.txt";

// An input box without a check; false on Cancel.
bool AskTempleText(const char *caption, const char *prompt, std::string start, std::string &text) {
  // The start text arrives as a copy because the find and replace commands pass one string both as
  // start and as result.
  return controls::AskInputText(caption, prompt, start, nullptr, {}, text);
}

} // namespace

// Padding to 3, 3 and 4 places keeps the text from shifting as the caret moves. Three numbers of
// eleven characters would still fit into the buffer.
std::string PositionPanelText(int line, int column, int position) {
  char text[64];
  std::snprintf(text, sizeof text, "行: %3d 列: %3d 总计: %4d", line, column, position);
  return text;
}

// --- Ruler ------------------------------------------------------------------

TTempletRuler::TTempletRuler(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Ruler"));
  setFixedHeight(22);
}

// Gives a reference so that a drag can write the new place through it. 0 is the first-line marker,
// 1 the left one, any other number the right one.
int &TTempletRuler::Left(int marker) {
  return marker == 0 ? markers_.First : marker == 1 ? markers_.Left : markers_.Right;
}

// During a drag the indents are only remembered; placing the markers then would pull the dragged
// one from under the mouse.
void TTempletRuler::SetIndents(const TParagraphIndents &indents) {
  indents_ = indents;
  if (dragged_ >= 0)
    return;
  markers_ = RulerMarkersOf(indents_, width());
  update();
}

void TTempletRuler::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Marker places are worked out from the ruler's width, so a new width needs them computed again
  // from the remembered indents.
  SetIndents(indents_);
}

void TTempletRuler::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().text().color());
  // A tick every quarter inch (four characters' width of the old ruler).
  for (int x = 6; x < width(); x += 24)
    painter.drawLine(x, height() / 2 - 2, x, height() / 2 + 2);
  // Draws a triangle with its base on the ruler's upper or lower edge and its tip 7 pixels inside.
  // The tip, half a marker right of the left edge, is the point that the marker shows.
  const auto marker = [&](int left, bool top) {
    const int y = top ? 0 : height();
    const int tip = top ? 7 : height() - 7;
    const QPoint points[] = {{left, y}, {left + kMarkerWidth, y}, {left + kMarkerWidth / 2, tip}};
    painter.setBrush(palette().mid());
    painter.drawPolygon(points, 3);
  };
  marker(markers_.First, true);
  marker(markers_.Left, false);
  marker(markers_.Right, false);
}

void TTempletRuler::mousePressEvent(QMouseEvent *event) {
  const int x = event->position().toPoint().x();
  const bool top = event->position().y() < height() / 2;
  // The first-line marker hangs from the top, the other two stand below.
  for (int marker : {top ? 0 : 1, 2, top ? 1 : 0})
    if (x >= Left(marker) && x < Left(marker) + kMarkerWidth) {
      // The first hit wins, so where the first-line and left markers share an x, the half of the
      // ruler that was pressed decides between them.
      dragged_ = marker;
      // Half a marker wherever the press fell, so from the first move on the tip follows the
      // mouse.
      offset_ = kMarkerWidth / 2;
      return;
    }
}

void TTempletRuler::mouseMoveEvent(QMouseEvent *event) {
  if (dragged_ < 0)
    return;
  // The limits keep the whole marker inside the ruler, not just its tip.
  Left(dragged_) = std::clamp(event->position().toPoint().x() - offset_, 0, width() - kMarkerWidth);
  update();
}

void TTempletRuler::mouseReleaseEvent(QMouseEvent *) {
  if (dragged_ < 0)
    return;
  const int marker = dragged_;
  // Cleared before Dropped is called: the handler ends in SetIndents, which leaves the markers
  // alone as long as a drag is on.
  dragged_ = -1;
  if (Dropped)
    Dropped(marker, Left(marker), offset_);
}

// --- Editor -----------------------------------------------------------------

TfrmAnlalyseTemple::TfrmAnlalyseTemple(const std::string &taskFolder, ITempletHost &host,
                                       QWidget *owner)
    : QDialog(owner), files_(taskFolder), host_(host), templet_(new QTextEdit(this)),
      report_(new QTextEdit(this)), highlight_(*templet_) {
  setWindowTitle(TempleText("分析报告"));
  setObjectName("TfrmAnlalyseTemple");
  auto *layout = new QVBoxLayout(this);
  auto *buttons = new QHBoxLayout;
  connect(TempleButton("新建", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::NewTemplet);
  connect(TempleButton("删除", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::DeleteSelected);
  connect(TempleButton("重命名", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::RenameSelected);
  connect(TempleButton("保存", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::SaveCurrent);
  connect(TempleButton("打印", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::PrintCurrent);
  // SyntaxCheck shows its own errors, so only success needs a message here.
  connect(TempleButton("语法检查", this, buttons), &QPushButton::clicked, this, [this] {
    if (SyntaxCheck())
      controls::ShowInfo("通过语法检查", this);
  });
  connect(TempleButton("刷新报告", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::Generate);
  connect(TempleButton("语法说明", this, buttons), &QPushButton::clicked, this,
          &TfrmAnlalyseTemple::ShowSyntaxHelp);
  buttons->addStretch();
  connect(TempleButton("关闭", this, buttons), &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(buttons);
  // Inserting directives and finding text in the template.
  auto *inserts = new QHBoxLayout;
  connect(TempleButton("IIF", this, inserts), &QPushButton::clicked, this, [this] {
    std::string condition;
    if (AskTempleText("IIF条件", "条件表达式", "", condition))
      InsertDirective(IifDirective(condition));
  });
  connect(TempleButton("ELSE", this, inserts), &QPushButton::clicked, this,
          [this] { InsertDirective(ElseDirective); });
  connect(TempleButton("ENDIF", this, inserts), &QPushButton::clicked, this,
          [this] { InsertDirective(EndifDirective); });
  connect(TempleButton("公式", this, inserts), &QPushButton::clicked, this, [this] {
    std::string formula;
    if (AskTempleText("设置公式", "公式", "", formula))
      InsertDirective(FormulaDirective(formula));
  });
  for (int kind : {1, 2})
    connect(TempleButton(kind == 1 ? "报表" : "统计图", this, inserts), &QPushButton::clicked, this,
            [this, kind] {
              // Tested here as well as in InsertDirective, so that the selection box does not open
              // when its result could not be inserted.
              if (Current().empty() || pages_->currentIndex() != 0)
                return;
              const std::string directive = SelectObjectDirective(host_, kind, this);
              if (!directive.empty())
                InsertDirective(directive);
            });
  connect(TempleButton("导入", this, inserts), &QPushButton::clicked, this, [this] {
    std::string path;
    if (controls::AskOpenFileName(this, "", TempletFileFilter, path, "导入"))
      ImportTemplet(path);
  });
  connect(TempleButton("另存为", this, inserts), &QPushButton::clicked, this, [this] {
    std::string path;
    if (!Current().empty() &&
        controls::AskSaveFileName(this, "", TempletFileFilter, path,
                                  pages_->currentIndex() == 0 ? "导出" : "另存报告", Current(),
                                  ".rtf"))
      SaveCurrentAs(path);
  });
  connect(TempleButton("查找", this, inserts), &QPushButton::clicked, this, [this] {
    // The selected text is offered as the text to look for; the search itself begins at the top of
    // the document.
    std::string text = gbk::FromQString(CurrentView()->textCursor().selectedText());
    if (AskTempleText("查找", "查找内容", text, text))
      FindNext(text, true);
  });
  connect(TempleButton("替换", this, inserts), &QPushButton::clicked, this, [this] {
    std::string text = gbk::FromQString(CurrentView()->textCursor().selectedText());
    std::string replacement;
    if (AskTempleText("替换", "查找内容", text, text) &&
        AskTempleText("替换", "替换为", "", replacement))
      ReplaceAll(text, replacement);
  });
  inserts->addStretch();
  layout->addLayout(inserts);
  BuildFormatBar(*layout);
  auto *middle = new QHBoxLayout;
  list_ = new QListWidget(this);
  list_->setMaximumWidth(180);
  middle->addWidget(list_);
  auto *right = new QVBoxLayout;
  ruler_ = new TTempletRuler(this);
  // The ruler knows pixels only; the form turns them into indents of the current paragraph.
  ruler_->Dropped = [this](int marker, int left, int offset) {
    DropRulerMarker(marker, left, offset);
  };
  right->addWidget(ruler_);
  pages_ = new QTabWidget(this);
  // The order of the tabs is fixed by the code: index 0 is tested as the template and index 1 as
  // the report throughout the form.
  pages_->addTab(templet_, TempleText("模板"));
  pages_->addTab(report_, TempleText("报告"));
  right->addWidget(pages_, 1);
  middle->addLayout(right, 1);
  layout->addLayout(middle, 1);
  // Status: the caret's place, whether the view changed, and a spare panel.
  auto *status = new QHBoxLayout;
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("PositionPanel"));
  position_->setFixedWidth(160);
  modified_ = new QLabel(this);
  modified_->setObjectName(QStringLiteral("ModifiedPanel"));
  modified_->setFixedWidth(70);
  modified_->setAlignment(Qt::AlignCenter);
  auto *spare = new QLabel(this);
  spare->setFixedWidth(50);
  status->addWidget(position_);
  status->addWidget(modified_);
  status->addWidget(spare);
  status->addStretch();
  layout->addLayout(status);
  // Connected after the ruler, the tabs and the status labels exist, since RefreshToolBar uses all
  // of them.
  for (QTextEdit *view : {templet_, report_}) {
    view->setLineWrapMode(QTextEdit::WidgetWidth);
    view->document()->setDocumentMargin(6);
    connect(view, &QTextEdit::cursorPositionChanged, this, &TfrmAnlalyseTemple::RefreshToolBar);
    connect(view->document(), &QTextDocument::modificationChanged, this,
            &TfrmAnlalyseTemple::RefreshToolBar);
  }
  // Qt calls slots in the order they were connected. PageChanged loads or generates the report
  // first, and RefreshToolBar then shows the state of the page that resulted.
  connect(pages_, &QTabWidget::currentChanged, this, &TfrmAnlalyseTemple::PageChanged);
  connect(pages_, &QTabWidget::currentChanged, this, &TfrmAnlalyseTemple::RefreshToolBar);
  // Both objects are watched because a scroll area gets its keys on the view itself but its drops
  // on the viewport.
  for (QTextEdit *view : {templet_, report_}) {
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
  }
  for (const std::string &name : files_.Names())
    list_->addItem(TempleText(name));
  // A task without templates starts with one.
  if (files_.Names().empty())
    list_->addItem(TempleText(files_.NewEntry()));
  // Connected once the list is filled and before a row is chosen, so that setCurrentRow(0) below
  // loads the first entry through Select.
  connect(list_, &QListWidget::currentRowChanged, this, &TfrmAnlalyseTemple::Select);
  resize(760, 520);
  list_->setCurrentRow(0);
}

// Builds the controls and ties each to the text of the visible tab. Handlers return while
// updating_ is set, because RefreshToolBar moves the same controls to show the caret's format and
// would otherwise write that format back into the text.
void TfrmAnlalyseTemple::BuildFormatBar(QVBoxLayout &layout) {
  auto *bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("FormatBar"));
  fontName_ = new QFontComboBox(this);
  fontName_->setObjectName(QStringLiteral("FontNameBox"));
  // Set before the signal is connected, as is the size below, so the starting values do not reach
  // the text.
  fontName_->setCurrentFont(QFont(TempleText("宋体")));
  bar->addWidget(fontName_);
  connect(fontName_, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
    if (updating_)
      return;
    // Holds the family alone. Formats are merged, so size, weight and colour of the text stay as
    // they are; the other handlers work likewise.
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    ApplyFormat(format);
  });
  fontSize_ = new QSpinBox(this);
  fontSize_->setObjectName(QStringLiteral("FontSizeBox"));
  fontSize_->setRange(1, 1638);
  fontSize_->setValue(11);
  bar->addWidget(fontSize_);
  connect(fontSize_, &QSpinBox::valueChanged, this, [this](int size) {
    if (updating_)
      return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    ApplyFormat(format);
  });
  const auto toggle = [&](const char *name, const char *caption,
                          const std::function<void(QTextCharFormat &, bool)> &set) {
    QAction *action = bar->addAction(TempleText(caption));
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    // The setter is captured by copy, since the parameter it came from is gone when the button is
    // pressed.
    connect(action, &QAction::toggled, this, [this, set](bool on) {
      if (updating_)
        return;
      QTextCharFormat format;
      set(format, on);
      ApplyFormat(format);
    });
    return action;
  };
  toggle("Bold", "粗体",
         [](QTextCharFormat &f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  toggle("Italic", "斜体", [](QTextCharFormat &f, bool on) { f.setFontItalic(on); });
  toggle("Underline", "下划线", [](QTextCharFormat &f, bool on) { f.setFontUnderline(on); });
  bar->addSeparator();
  // An action group is exclusive by default: checking one alignment unchecks the other two.
  auto *alignments = new QActionGroup(this);
  const struct {
    const char *name, *caption;
    int alignment; // the button's tag: left 0, right 1, centre 2
  } aligns[] = {
      {"AlignLeft", "左对齐", 0}, {"AlignCenter", "居中", 2}, {"AlignRight", "右对齐", 1}};
  for (const auto &a : aligns) {
    QAction *action = bar->addAction(TempleText(a.caption));
    action->setObjectName(QLatin1String(a.name));
    action->setCheckable(true);
    alignments->addAction(action);
    // Uses triggered, which setChecked does not emit and which the button losing its check does
    // not send either. The tag is copied because the array ends with this function.
    connect(action, &QAction::triggered, this, [this, tag = a.alignment] {
      if (!updating_)
        SetAlignment(tag);
    });
  }
  Command("AlignLeft")->setChecked(true);
  QAction *bullets = bar->addAction(TempleText("项目符号"));
  bullets->setObjectName(QStringLiteral("Bullets"));
  bullets->setCheckable(true);
  connect(bullets, &QAction::toggled, this, [this](bool on) {
    if (!updating_)
      SetBullets(on);
  });
  bar->addSeparator();
  QAction *font = bar->addAction(TempleText("字体"));
  font->setObjectName(QStringLiteral("Font"));
  connect(font, &QAction::triggered, this, [this] {
    QTextEdit *view = CurrentView();
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, view->currentFont(), this, TempleText("字体"));
    if (!ok)
      return;
    QTextCharFormat format;
    // Unlike the single-property formats above, this sets the whole chosen font, so family, size
    // and style are replaced together.
    format.setFont(chosen);
    ApplyFormat(format);
    RecolourSelection(false);
  });
  QAction *colour = bar->addAction(TempleText("设置字体颜色"));
  colour->setObjectName(QStringLiteral("FontColour"));
  connect(colour, &QAction::triggered, this, [this] {
    if (Current().empty())
      return;
    const QColor chosen = QColorDialog::getColor(CurrentView()->textColor(), this);
    // A cancelled colour dialog returns an invalid colour.
    if (!chosen.isValid())
      return;
    QTextCharFormat format;
    format.setForeground(chosen);
    ApplyFormat(format);
    RecolourSelection(true);
  });
  layout.addWidget(bar);
}

// Looks the action up by the object name given in BuildFormatBar. Callers use the result without a
// null test, so the names in both places must agree.
QAction *TfrmAnlalyseTemple::Command(const char *objectName) const {
  return findChild<QAction *>(QLatin1String(objectName));
}

// With a selection the merge changes the selected text; without one it sets the format for what is
// typed next.
void TfrmAnlalyseTemple::ApplyFormat(const QTextCharFormat &format) {
  CurrentView()->mergeCurrentCharFormat(format);
}

void TfrmAnlalyseTemple::RecolourSelection(bool onlyWithSelection) {
  // Keywords keep their colours whatever the user gives the text.
  const QTextCursor at = templet_->textCursor();
  // Applies to the template page alone. Without a selection, start and end are both the caret, and
  // the flag decides whether that case is coloured too.
  if (pages_->currentIndex() != 0 || (onlyWithSelection && !at.hasSelection()))
    return;
  highlight_.HighlightRange(at.selectionStart(), at.selectionEnd() + 1);
}

// The numbers are tags, not the order of the buttons: 0 is left, 1 right and 2 centre, and other
// numbers fall to left. Merging keeps the indents of the paragraphs. The cursor is a copy, but an
// edit through it reaches the document.
void TfrmAnlalyseTemple::SetAlignment(int alignment) {
  QTextBlockFormat format;
  format.setAlignment(alignment == 1   ? Qt::AlignRight
                      : alignment == 2 ? Qt::AlignHCenter
                                       : Qt::AlignLeft);
  QTextCursor cursor = CurrentView()->textCursor();
  cursor.mergeBlockFormat(format);
}

// Switching on puts the selected paragraphs into a new disc list. Switching off does something
// only if the caret stands in a list.
void TfrmAnlalyseTemple::SetBullets(bool on) {
  QTextCursor cursor = CurrentView()->textCursor();
  if (on) {
    cursor.createList(QTextListFormat::ListDisc);
    return;
  }
  if (QTextList *list = cursor.currentList()) {
    for (QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
         block.isValid() && block.position() <= cursor.selectionEnd(); block = block.next())
      list->remove(block);
    // A paragraph taken out of a list keeps the list's indent as its own, so the indent is put
    // back to 0; the merge leaves its other properties alone.
    QTextBlockFormat plain;
    plain.setIndent(0);
    cursor.mergeBlockFormat(plain);
  }
}

// Changes the block format of the caret's paragraph and sets it whole, so with a selection across
// paragraphs they all take that format, alignment included.
void TfrmAnlalyseTemple::SetIndents(const TParagraphIndents &indents) {
  QTextCursor cursor = CurrentView()->textCursor();
  QTextBlockFormat format = cursor.blockFormat();
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function.
  reports::SetIndents(format, indents);
  cursor.setBlockFormat(format);
  // A change of format does not move the caret, so the ruler is brought up to date here.
  RefreshToolBar();
}

// Turns the pixel place of a dropped marker into paragraph indents. Only the values that the
// marker affects are replaced; the others stay as read from the caret's paragraph.
void TfrmAnlalyseTemple::DropRulerMarker(int marker, int left, int offset) {
  TParagraphIndents indents = IndentsOf(CurrentView()->textCursor().blockFormat());
  // The first-line marker moves the later lines with it, as the left one.
  if (marker == 0)
    indents.First = FirstIndentAt(left, offset);
  // Comes after First is set because LeftIndentAt takes the new First. When the first-line marker
  // was dropped, the left marker's own place on the ruler is fed in again, measured at half its
  // width, the same point a drag uses.
  if (marker == 0 || marker == 1) {
    const int leftEdge = marker == 1 ? left : ruler_->Markers().Left;
    indents.Left = LeftIndentAt(leftEdge, marker == 1 ? offset : TTempletRuler::kMarkerWidth / 2,
                                indents.First);
  } else {
    indents.Right = RightIndentAt(ruler_->width(), left, offset);
  }
  SetIndents(indents);
}

// Copies the caret's format, place and modified state into the tool bar, status line, save button
// and ruler. Runs when the caret moves, the page changes or a document's modified flag flips.
void TfrmAnlalyseTemple::RefreshToolBar() {
  if (!fontName_ || !position_)
    return;
  QTextEdit *view = CurrentView();
  const QTextCursor cursor = view->textCursor();
  const QTextCharFormat format = cursor.charFormat();
  // Set until the last control has its value; without it each setter below would format the text
  // at the caret.
  updating_ = true;
  Command("Bold")->setChecked(format.fontWeight() >= QFont::Bold);
  Command("Italic")->setChecked(format.fontItalic());
  Command("Underline")->setChecked(format.fontUnderline());
  Command("Bullets")->setChecked(cursor.currentList() != nullptr);
  // A format without a point size leaves the box as it was. The box holds whole numbers, so 10.5
  // shows as 10 while the text keeps 10.5.
  if (format.fontPointSize() > 0)
    fontSize_->setValue(static_cast<int>(format.fontPointSize()));
  if (!format.fontFamilies().toStringList().isEmpty())
    fontName_->setCurrentFont(QFont(format.fontFamilies().toStringList().front()));
  const Qt::Alignment align = cursor.blockFormat().alignment();
  // Anything neither right nor centred, justified text included, is shown as left.
  Command(align & Qt::AlignRight     ? "AlignRight"
          : align & Qt::AlignHCenter ? "AlignCenter"
                                     : "AlignLeft")
      ->setChecked(true);
  updating_ = false;
  position_->setText(TempleText(PositionPanelText(
      cursor.blockNumber() + 1, cursor.positionInBlock() + 1, cursor.position())));
  const bool modified = view->document()->isModified();
  modified_->setText(modified ? TempleText("已经修改") : QString());
  // Found by its caption, see TempleButton. It is enabled for changes in the visible view only.
  if (QPushButton *save = findChild<QPushButton *>(TempleText("保存")))
    save->setEnabled(modified);
  ruler_->SetIndents(IndentsOf(cursor.blockFormat()));
}

// Watches both views for two things: dropped files, which it takes over, and key releases in the
// template, which it passes to the highlighter before the view gets them.
bool TfrmAnlalyseTemple::eventFilter(QObject *watched, QEvent *event) {
  // Files dropped on either view are imported, not pasted as text.
  if (watched == templet_ || watched == report_ || watched == templet_->viewport() ||
      watched == report_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // Enter and move events derive from QDropEvent, so one cast serves both. They must be
      // accepted here, or Qt would not deliver the drop.
      auto *drag = static_cast<QDropEvent *>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto *drop = static_cast<QDropEvent *>(event);
      if (drop->mimeData()->hasUrls()) {
        drop->acceptProposedAction();
        std::vector<std::string> paths;
        // Addresses that are not local files are left out, yet the drop counts as handled and
        // nothing is pasted.
        for (const QUrl &url : drop->mimeData()->urls())
          if (url.isLocalFile())
            paths.push_back(fs::FromNative(url.toLocalFile().toStdString()));
        DropFiles(paths);
        return true;
      }
    }
  }
  if (watched == templet_ && event->type() == QEvent::KeyRelease) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys of the number pad carry a modifier bit of their own; without it they count as plain
    // typing.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    const bool modifierKey =
        key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt;
    // Catches Ctrl+Space when Ctrl is let go first: its release sets bareShiftOrCtrl_, and the
    // space then arrives with no modifier held, looking like a typed one. If the space is let go
    // first, Ctrl is still held and the last test below drops it.
    const bool switchedInput =
        key->key() == Qt::Key_Space && held == Qt::NoModifier && bareShiftOrCtrl_;
    // Updated after switchedInput has read it, since that test needs the state left by the
    // previous release.
    bareShiftOrCtrl_ =
        (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control) &&
        (held == Qt::NoModifier || held == Qt::ShiftModifier || held == Qt::ControlModifier);
    if (!modifierKey && !switchedInput && (held == Qt::NoModifier || held == Qt::ShiftModifier))
      highlight_.KeyUp(key->key());
  }
  return QDialog::eventFilter(watched, event);
}

// An empty name means that no row is selected; callers test for it.
std::string TfrmAnlalyseTemple::Current() const {
  const int row = list_->currentRow();
  return row < 0 ? std::string() : gbk::FromQString(list_->item(row)->text());
}

// Changes the loaded entry: offers to save the texts of the old row, then loads the files of the
// new one. The list has already moved on when this runs, so the old name comes from shown_ and not
// from Current.
void TfrmAnlalyseTemple::Select(int row) {
  if (row == shown_)
    return;
  const bool reportPage = pages_->currentIndex() == 1;
  // After a deletion shown_ is -1, so the name is empty and nothing is offered for saving.
  const std::string previous =
      shown_ >= 0 && shown_ < list_->count() ? gbk::FromQString(list_->item(shown_)->text()) : "";
  if (!previous.empty() && templet_->document()->isModified() &&
      common::widgets::ShowMessageBox("模板 " + previous + " 已经改变,需要保存吗？", "保存模板",
                                      lib::MB_YESNO, this) == lib::IDYES)
    richtext::SaveRtfFile(files_.TemplatePath(previous), *templet_->document());
  // Changes to the report are asked about only while its page is visible; PageChanged asks when
  // the user leaves that page.
  if (!previous.empty() && reportPage && report_->document()->isModified() &&
      common::widgets::ShowMessageBox("报告 " + previous + " 已经改变,需要保存吗？", "保存报告",
                                      lib::MB_YESNO, this) == lib::IDYES)
    richtext::SaveRtfFile(files_.ReportPath(previous), *report_->document());
  shown_ = row;
  templet_->clear();
  report_->clear();
  if (row < 0)
    return;
  const std::string name = Current();
  try {
    richtext::LoadRtfFile(files_.TemplatePath(name), *templet_->document());
  } catch (const rtl::Exception &e) {
    // An empty template file is no RTF yet: it starts empty.
    if (fs::FileSize(files_.TemplatePath(name)) > 0)
      controls::ShowError(e.Message, this);
  }
  // Loading is itself a change to the document, so the flag is cleared to let it stand for the
  // user's edits alone.
  templet_->document()->setModified(false);
  // A report on file is loaded whichever page is shown.
  if (fs::FileExists(files_.ReportPath(name))) {
    try {
      richtext::LoadRtfFile(files_.ReportPath(name), *report_->document());
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  } else if (reportPage) {
    // On the report page an entry without a report gets one generated.
    Generate();
  }
  report_->document()->setModified(false);
}

void TfrmAnlalyseTemple::NewTemplet() {
  if (!CheckSave())
    return;
  // Turned to the template before the new row is chosen; on the report page Select would try to
  // generate a report from the blank template. CheckSave has already settled the modified flag, so
  // the turn asks nothing.
  pages_->setCurrentIndex(0);
  list_->addItem(TempleText(files_.NewEntry()));
  list_->setCurrentRow(list_->count() - 1);
}

void TfrmAnlalyseTemple::ImportTemplet(const std::string &path) {
  if (CheckSave())
    ImportFile(path);
}

// Asks once about unsaved changes, before the first file. Files of other types are passed over
// silently, and one that fails shows its error without stopping those after it.
void TfrmAnlalyseTemple::DropFiles(const std::vector<std::string> &paths) {
  if (!CheckSave())
    return;
  for (const std::string &path : paths) {
    const std::string ext = rtl::LowerCase(common::ExtractFileExt(path));
    if (ext != ".rtf" && ext != ".txt")
      continue;
    try {
      ImportFile(path);
    } catch (const rtl::Exception &e) {
      controls::ShowError(e.Message, this);
    }
  }
}

// Reads the file into a document of its own, makes an entry for it, writes the template file and
// then selects the new row. Errors are raised to the caller, which lets DropFiles go on with the
// next file.
void TfrmAnlalyseTemple::ImportFile(const std::string &path) {
  // Read first: a file that cannot be read makes no entry.
  QTextDocument imported;
  if (rtl::LowerCase(common::ExtractFileExt(path)) == ".txt") {
    const std::optional<std::string> text = fs::ReadFile(path);
    if (!text)
      throw rtl::Exception("不能读取文件:" + fs::ShownPath(path));
    imported.setPlainText(TempleText(*text));
  } else {
    richtext::LoadRtfFile(path, imported);
  }
  bool renamed = false;
  const std::string name = files_.ImportEntry(path, renamed);
  if (renamed)
    controls::ShowInfo("分析模板 \"" + common::ChangeFileExt(common::ExtractFileName(path), "") +
                           "\" 已经存在，导入后将命名为 " + name,
                       this);
  // Written before the row is selected, because Select fills the view from this file.
  richtext::SaveRtfFile(files_.TemplatePath(name), imported);
  list_->addItem(TempleText(name));
  // As in NewTemplet, the template page comes first so that Select does not generate a report.
  pages_->setCurrentIndex(0);
  list_->setCurrentRow(list_->count() - 1);
  // An imported template gets its keywords coloured and is kept so.
  highlight_.KeyUp(-1);
  richtext::SaveRtfFile(files_.TemplatePath(name), *templet_->document());
}

void TfrmAnlalyseTemple::SaveCurrentAs(const std::string &path) {
  // ".txt" keeps the plain text; anything else is rich text.
  QTextEdit *view = CurrentView();
  // The modified flag is left alone: this writes a copy to the chosen path and does not save the
  // entry.
  if (rtl::LowerCase(common::ExtractFileExt(path)) == ".txt")
    fs::ReplaceFile(path, gbk::FromQString(view->toPlainText()));
  else
    richtext::SaveRtfFile(path, *view->document());
}

void TfrmAnlalyseTemple::DeleteSelected() {
  const int row = list_->currentRow();
  if (row < 0 || common::widgets::ShowMessageBox("确实要删除模板和报告 ：" + Current() + " 吗？",
                                                 "删除", lib::MB_YESNO, this) != lib::IDYES)
    return;
  files_.Delete(Current());
  // Must come before takeItem, which can move the current row and so call Select; with the old
  // value Select could offer to save the template just deleted.
  shown_ = -1;
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete list_->takeItem(row);
  if (list_->count() == 0) {
    // With no row left there is nothing for Select to load, so the views are emptied by hand.
    templet_->clear();
    report_->clear();
    templet_->document()->setModified(false);
    return;
  }
  // The row that moved up is chosen, or the new last one: deleting row 2 of rows 0 to 2 gives
  // min(2, 1) = 1.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
  // setCurrentRow sends no signal if that row is already current, so Select is called directly as
  // well. If the signal did come, shown_ equals the row and the call returns at once.
  Select(list_->currentRow());
}

void TfrmAnlalyseTemple::RenameSelected() {
  const int row = list_->currentRow();
  if (row < 0)
    return;
  const std::string old = Current();
  std::string name;
  if (!controls::AskInputText(
          "模板重命名", "新模板名", old, nullptr,
          [this, &old](const std::string &text, rtl::TObject *) {
            const std::string refusal = files_.CheckNewName(old, text);
            if (!refusal.empty())
              throw rtl::Exception(refusal);
          },
          name))
    return;
  try {
    files_.Rename(old, name);
  } catch (const rtl::Exception &e) {
    controls::ShowError(e.Message, this);
    return;
  }
  // The list takes the name as files_ now holds it and not as it was typed; the typed one is
  // trimmed for the comparison.
  for (const std::string &entry : files_.Names())
    if (gbk::SameText(entry, rtl::Trim(name)))
      list_->item(row)->setText(TempleText(entry));
}

// Writes the template whether or not it was changed. Generate relies on this; SaveCurrent tests
// the flag first.
void TfrmAnlalyseTemple::SaveTemplet() {
  if (list_->currentRow() < 0)
    return;
  richtext::SaveRtfFile(files_.TemplatePath(Current()), *templet_->document());
  templet_->document()->setModified(false);
}

// Saves the visible page: the report each time, the template only when it was changed.
void TfrmAnlalyseTemple::SaveCurrent() {
  if (list_->currentRow() < 0)
    return;
  if (pages_->currentIndex() == 1) {
    richtext::SaveRtfFile(files_.ReportPath(Current()), *report_->document());
    report_->document()->setModified(false);
  } else if (templet_->document()->isModified()) {
    SaveTemplet();
  }
}

// Asks about the visible page only. False means Cancel, and callers must then give up what they
// were about to do. After Yes or No the flag is clear, so a following Select or PageChanged does
// not ask about that page a second time.
bool TfrmAnlalyseTemple::CheckSave() {
  if (list_->currentRow() < 0 || !CurrentView()->document()->isModified())
    return true;
  const std::string what = pages_->currentIndex() == 1 ? "报告" : "模板";
  const int answer =
      common::widgets::ShowMessageBox(what + " \"" + Current() + "\" 已经改变，是否保存？", "保存",
                                      lib::MB_YESNOCANCEL | lib::MB_ICONQUESTION, this);
  if (answer == lib::IDCANCEL)
    return false;
  if (answer == lib::IDYES)
    SaveCurrent();
  else // the view's changes are given up: nothing asks about them again
    CurrentView()->document()->setModified(false);
  return true;
}

// Reached from the close button, Escape and the window's close box, since QDialog takes all three
// through reject to done.
void TfrmAnlalyseTemple::done(int result) {
  if (!CheckSave())
    return; // closing is refused
  QDialog::done(result);
}

void TfrmAnlalyseTemple::ShowSyntaxHelp() {
  const std::string help = common::system::GetProgramDir() + "analyseTemplet.chm";
  if (!fs::FileExists(help)) {
    controls::ShowInfo("没有找到分析报告的帮助文件。", this);
    return;
  }
  runtime::OpenOnDesktop(help, true);
}

void TfrmAnlalyseTemple::PrintCurrent() {
  if (list_->currentRow() < 0)
    return;
  QPrinter printer;
  printer.setDocName(TempleText(Current()));
  QPrintDialog dialog(&printer, this);
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return;
  CurrentView()->document()->print(&printer);
}

// Reacts to a turn of the tabs. Going to the template offers to save a changed report; going to
// the report loads the one on file or generates it, and returns to the template if that fails.
void TfrmAnlalyseTemple::PageChanged(int page) {
  if (switching_ || page == page_)
    return;
  const auto turnTo = [this](int to) {
    // setCurrentIndex emits currentChanged before it returns; the flag makes that inner call of
    // PageChanged leave at once.
    switching_ = true;
    pages_->setCurrentIndex(to);
    switching_ = false;
    page_ = to;
  };
  if (page == 0) {
    page_ = 0;
    if (list_->currentRow() >= 0 && report_->document()->isModified() &&
        common::widgets::ShowMessageBox("是否要保存修改后的报告？", "保存报告",
                                        lib::MB_YESNO | lib::MB_ICONQUESTION, this) == lib::IDYES) {
      richtext::SaveRtfFile(files_.ReportPath(Current()), *report_->document());
      report_->document()->setModified(false);
    }
    return;
  }
  if (list_->currentRow() < 0) {
    turnTo(0);
    return;
  }
  page_ = 1;
  // Without a report file one is generated. With a file it is shown as it is, unless the template
  // has unsaved changes and the user agrees to refresh.
  bool generate = true;
  if (fs::FileExists(files_.ReportPath(Current()))) {
    richtext::LoadRtfFile(files_.ReportPath(Current()), *report_->document());
    report_->document()->setModified(false);
    generate =
        templet_->document()->isModified() &&
        common::widgets::ShowMessageBox("模板已经改变,是否刷新报告？", "刷新报告",
                                        lib::MB_YESNO | lib::MB_ICONQUESTION, this) == lib::IDYES;
  }
  // After a failed run the flag is cleared so that nothing offers to save whatever the run left in
  // the report view.
  if (generate && !Generate()) {
    report_->document()->setModified(false);
    turnTo(0);
  }
}

// Splits a failure into message and position, turns to the template and puts the caret at the
// place before the message box opens. A negative position leaves the caret where it was.
void TfrmAnlalyseTemple::ShowErrorAtPosition(const std::string &failure) {
  std::string message;
  const int position = TempletErrorPosition(failure, message);
  // Without the flag, PageChanged would treat this turn as the user's and could ask about saving
  // the report.
  switching_ = true;
  pages_->setCurrentIndex(0);
  switching_ = false;
  page_ = 0;
  if (position >= 0) {
    QTextCursor caret = templet_->textCursor();
    // characterCount includes the closing paragraph mark, so the last caret place is one less:
    // "abc" counts 4 and allows up to 3, an empty template 0.
    caret.setPosition(std::min(position, templet_->document()->characterCount() - 1));
    // textCursor gave a copy; the visible caret moves only when it is set back.
    templet_->setTextCursor(caret);
  }
  controls::ShowError(message, this);
}

// Checks without writing a report. False means that no entry is selected or that an error was
// shown and the caret placed at it.
bool TfrmAnlalyseTemple::SyntaxCheck() {
  if (list_->currentRow() < 0)
    return false;
  TSynCheck check(*templet_->document(), host_);
  try {
    check.CheckOnly();
  } catch (const rtl::Exception &e) {
    ShowErrorAtPosition(e.Message);
    return false;
  }
  return true;
}

// Runs the template into the report view and saves both files only when the run succeeds; an error
// leaves them as they were, goes to ShowErrorAtPosition and gives false.
bool TfrmAnlalyseTemple::Generate() {
  if (list_->currentRow() < 0)
    return false;
  TSynCheck check(*templet_->document(), host_);
  try {
    check.CheckAndRun(*report_->document());
  } catch (const rtl::Exception &e) {
    ShowErrorAtPosition(e.Message);
    return false;
  }
  // The flag matters here: PageChanged would otherwise load the older report from file over the
  // text just generated.
  switching_ = true;
  pages_->setCurrentIndex(1);
  switching_ = false;
  page_ = 1;
  // The template is saved along with its report, so the two files belong to the same run.
  SaveTemplet();
  richtext::SaveRtfFile(files_.ReportPath(Current()), *report_->document());
  report_->document()->setModified(false);
  return true;
}

// The form lives for this call only and keeps a reference to the host, which must last until the
// dialog closes.
void ShowAnalysisReportEditor(const std::string &taskFolder, ITempletHost &host, QWidget *owner) {
  TfrmAnlalyseTemple form(taskFolder, host, owner);
  common::widgets::RunDialog(form);
}

QTextEdit *TfrmAnlalyseTemple::CurrentView() const {
  return pages_->currentIndex() == 1 ? report_ : templet_;
}

void TfrmAnlalyseTemple::InsertDirective(const std::string &directive) {
  // Directives go into the template only, at the caret.
  if (Current().empty() || pages_->currentIndex() != 0)
    return;
  QTextCursor cursor = templet_->textCursor();
  // insertText would replace a selection. Dropping it first keeps the selected text and inserts at
  // the caret's end of it.
  cursor.clearSelection();
  const int before = cursor.position();
  cursor.insertText(TempleText(directive));
  templet_->setTextCursor(cursor);
  // No key release follows a button press, so the new directive is coloured here, from the caret's
  // old place to just past its new one.
  highlight_.HighlightRange(before, cursor.position() + 1);
}

bool TfrmAnlalyseTemple::FindNext(const std::string &text, bool fromStart) {
  QTextEdit *view = CurrentView();
  const QTextCursor at = view->textCursor();
  // Starting at the end of the selection moves past the last hit, which FindNext leaves selected.
  const int from = fromStart ? 0 : at.selectionEnd();
  const QTextCursor found = FindInDocument(*view->document(), TempleText(text), from, false, false);
  if (found.isNull()) {
    controls::ShowInfo("没有找到:" + text, this);
    return false;
  }
  view->setTextCursor(found);
  return true;
}

// Works on the whole text of the visible page, whatever is selected, and returns the number of
// replacements.
int TfrmAnlalyseTemple::ReplaceAll(const std::string &text, const std::string &replacement) {
  const int replaced = ReplaceAllInDocument(*CurrentView()->document(), TempleText(text),
                                            TempleText(replacement), false, false);
  if (replaced == 0)
    controls::ShowInfo("没有找到" + text, this);
  return replaced;
}

} // namespace reports
