/*
 * Puts up the modal dialogs that edit a sheet's drawing objects and its picture choice. The text
 * box and frame forms copy the object's values into their own fields, let the buttons change those
 * copies and write them back in accept, so a cancelled dialog leaves the object as it was. The
 * form for several objects only collects a colour and a font, which its Show function applies
 * after the dialog has closed. The picture form remembers where the pending picture came from and
 * hands the choice to the surface rules. Colour, font and file choices go through one shared set
 * of pickers.
 */
#include "designer/editor/object_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "common/widgets/dialog_service.h"
#include "designer/common/design_boxes.h"
#include "designer/editor/dialog_parts.h"
#include "designer/editor/table_line_forms.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/sheet/picture_cell.h"
#include "sheet/properties/prop_cell_dialogs.h"

namespace designer::editor {

using gbk::FromQString;
using gbk::ToQString;

namespace {

// The style sheet takes the colour as the "#rrggbb" text of QColor::name(), so the sheet's integer
// colour is converted first.
void PaintSwatch(QPushButton *swatch, std::int32_t colour) {
  swatch->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(colour).name()));
}

QPushButton *MakeSwatch(QWidget *parent) {
  auto *swatch = new QPushButton(parent);
  swatch->setFixedSize(60, 20);
  return swatch;
}

QLabel *CaptionLabel(const char *text, QWidget *parent) {
  return new QLabel(ToQString(text), parent);
}

// "确定" and "取消" at the right.
QHBoxLayout *OkCancel(QDialog *dialog, QPushButton **ok) {
  // The row starts without a parent; the caller must add it to a layout of the dialog, which then
  // owns it.
  auto *row = new QHBoxLayout;
  row->addStretch();
  *ok = CaptionButton("确定", dialog);
  (*ok)->setDefault(true);
  QPushButton *cancel = CaptionButton("取消", dialog);
  // accept is virtual, so this connection runs the override of a form that has one, and that is
  // where the form writes its values back.
  QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(*ok);
  row->addWidget(cancel);
  return row;
}

// Writes to colour only when it returns true, so callers may pass a member directly. The isValid
// check covers a replaced picker that reports success with an invalid colour.
bool PickColourWith(QWidget *owner, std::int32_t &colour) {
  QColor chosen = ToQColor(colour);
  if (!ObjectDialogPickers().Colour(owner, chosen) || !chosen.isValid())
    return false;
  colour = FromQColor(chosen);
  return true;
}

// No picture gives a null pixmap, which TSetPicForm::Show takes as nothing to display.
QPixmap PictureImage(const taskmodel::TRPpicture *picture) {
  if (!picture)
    return {};
  return QPixmap::fromImage(sheet::model::DecodePicture(*picture));
}

} // namespace

// Hands out a reference to the one static set, so a picker put in by a caller serves every later
// dialog until it is put back.
TObjectDialogPickers &ObjectDialogPickers() {
  // The platform's own dialogs unless a caller put others.
  static TObjectDialogPickers pickers = [] {
    TObjectDialogPickers made;
    // QColorDialog returns an invalid colour on cancel; this turns it into false and leaves the
    // caller's colour alone.
    made.Colour = [](QWidget *owner, QColor &colour) {
      const QColor chosen = QColorDialog::getColor(colour, owner);
      if (!chosen.isValid())
        return false;
      colour = chosen;
      return true;
    };
    // QFontDialog reports a cancel through ok and not through the returned font, so ok decides
    // whether the font is taken.
    made.Font = [](QWidget *owner, QFont &font) {
      bool ok = false;
      const QFont chosen = QFontDialog::getFont(&ok, font, owner);
      if (ok)
        font = chosen;
      return ok;
    };
    made.PictureFile = [](QWidget *owner) {
      return FromQString(QFileDialog::getOpenFileName(
          owner, QString(), QString(),
          ToQString("图象文件 (*.bmp *.jpg *.jpeg *.png *.gif *.ico);;所有文件 (*.*)")));
    };
    return made;
  }();
  return pickers;
}

// --- Text box ------------------------------------------------------------------------------

TSetEtLbForm::TSetEtLbForm(model::TRPDataHead &object, std::int32_t sheetColour, QWidget *parent)
    : QDialog(parent), object_(object), sheetColour_(sheetColour), colour_(object.Head().BkColor),
      font_(object.Head().Font) {
  setWindowTitle(ToQString("设置文本框(" + object.Name() + ")"));
  auto *layout = new QVBoxLayout(this);
  auto *colours = new QHBoxLayout;
  colours->addWidget(CaptionLabel("填充色：", this));
  Swatch = MakeSwatch(this);
  colours->addWidget(Swatch);
  BackButton = CaptionButton("背景色", this);
  colours->addWidget(BackButton);
  colours->addStretch();
  layout->addLayout(colours);
  auto *aligns = new QHBoxLayout;
  aligns->addWidget(CaptionLabel("排列方式：", this));
  // The index in this list is the button number that TextBoxAlignButton and TextBoxAlignment work
  // with: 0 left, 1 right, 2 centred. A new order here would store the wrong alignment.
  const char *names[] = {"左对齐", "右对齐", "居中"};
  for (int i = 0; i < 3; ++i) {
    AlignButtons[i] = new QRadioButton(ToQString(names[i]), this);
    aligns->addWidget(AlignButtons[i]);
  }
  aligns->addStretch();
  layout->addLayout(aligns);
  layout->addWidget(CaptionLabel("内容：", this));
  TextBox = new QPlainTextEdit(this);
  TextBox->setPlainText(ToQString(object.Head().Text));
  layout->addWidget(TextBox);
  buttonBar_ = new QWidget(this);
  auto *bar = new QHBoxLayout(buttonBar_);
  bar->setContentsMargins(0, 0, 0, 0);
  FontButton = CaptionButton("字体", buttonBar_);
  bar->addWidget(FontButton);
  bar->addLayout(OkCancel(this, &OkButton));
  layout->addWidget(buttonBar_);

  AlignButtons[surface::TextBoxAlignButton(object.Layout().Horizontal())]->setChecked(true);
  SetColour(colour_);
  // SetColour has just raised the flag while merely showing the stored colour. Lowering it again
  // keeps accept from writing BkColor until the user picks a colour.
  colourChanged_ = false;
  TextBox->setFont(sheet::propcelldlg::QFontOfCell(font_));
  connect(Swatch, &QPushButton::clicked, this, [this] {
    std::int32_t colour = colour_;
    if (PickColourWith(this, colour)) {
      SetColour(colour);
    }
  });
  // Taking the sheet's colour counts as a change, even when it equals the colour already shown.
  connect(BackButton, &QPushButton::clicked, this, [this] { SetColour(sheetColour_); });
  connect(FontButton, &QPushButton::clicked, this, [this] {
    QFont font = sheet::propcelldlg::QFontOfCell(font_);
    if (!ObjectDialogPickers().Font(this, font))
      return;
    // The choice is first taken into font_, and the text box font is rebuilt from it, so the box
    // shows the font that accept will store and not the raw QFont.
    sheet::propcelldlg::TakeChosenFont(font, font_);
    TextBox->setFont(sheet::propcelldlg::QFontOfCell(font_));
    FitToText();
  });
  FitToText();
}

// The single way to change the pending colour: it keeps the value, the changed flag, the swatch
// and the text background in step. The object itself is not touched before accept.
void TSetEtLbForm::SetColour(std::int32_t colour) {
  colour_ = colour;
  colourChanged_ = true;
  PaintSwatch(Swatch, colour);
  TextBox->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(colour).name()));
}

void TSetEtLbForm::FitToText() {
  // The text box shows a few lines of the chosen font; the dialog ends
  // below it with the button bar.
  const int line = QFontMetrics(TextBox->font()).lineSpacing();
  // A line spacing of 16 pixels gives a minimum of 16 * 4 + 8 = 72 pixels. It is only a minimum,
  // so the box can still grow, and it must be set before adjustSize so that the dialog takes it
  // into account.
  TextBox->setMinimumHeight(line * 4 + 8);
  adjustSize();
}

// Writes the pending values into the object. The font, alignment and text are stored on each
// confirmation, the fill colour only after SetColour was used.
void TSetEtLbForm::accept() {
  taskmodel::THeadMainCell &head = object_.Head();
  if (colourChanged_)
    head.BkColor = colour_;
  head.Font = font_;
  // Centred is the fallback if no button is checked; normally the constructor has checked one and
  // the radio buttons exclude each other.
  int button = 2;
  for (int i = 0; i < 3; ++i)
    if (AlignButtons[i]->isChecked())
      button = i;
  object_.Layout().SetHorizontal(surface::TextBoxAlignment(button));
  head.Text = FromQString(TextBox->toPlainText());
  QDialog::accept();
}

// True means confirmed, not changed: "确定" without an edit also returns true.
bool ShowTextBoxDialog(model::TRPDataHead &object, std::int32_t sheetColour, QWidget *parent) {
  TSetEtLbForm form(object, sheetColour, parent);
  return ::common::widgets::RunDialog(form) == QDialog::Accepted;
}

// --- Frame ---------------------------------------------------------------------------------

TRtFrameForm::TRtFrameForm(model::TRPRectFrame &frame, QWidget *parent)
    : QDialog(parent), frame_(frame), lineColour_(frame.Line.Color), fillColour_(frame.FillColor) {
  setWindowTitle(ToQString("填充矩形框设置"));
  auto *grid = new QGridLayout;
  LineSwatch = MakeSwatch(this);
  FillSwatch = MakeSwatch(this);
  // The box asks for the colour through the lambda and so gets the current lineColour_. That is
  // why it needs a repaint whenever that colour changes.
  Styles =
      MakeLineStyleBox(this, surface::LineStyleCount, [this] { return ToQColor(lineColour_); });
  grid->addWidget(CaptionLabel("线条颜色：", this), 0, 0);
  grid->addWidget(LineSwatch, 0, 1);
  grid->addWidget(CaptionLabel("填充颜色：", this), 1, 0);
  grid->addWidget(FillSwatch, 1, 1);
  grid->addWidget(CaptionLabel("线  型：", this), 2, 0);
  grid->addWidget(Styles, 2, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  QPushButton *ok = nullptr;
  layout->addLayout(OkCancel(this, &ok));
  // The frame keeps its double flag apart from Line, while the style code needs both in one
  // TBorderLine. The code found for it is used as the row of the style box.
  surface::TBorderLine line;
  line.Color = frame.Line.Color;
  line.Width = frame.Line.Width;
  line.Style = frame.Line.Style;
  line.Double = frame.DoubleLine ? 1 : 0;
  Styles->setCurrentIndex(designer::common::BorderLineStyleCode(line));
  connect(Styles, &QComboBox::currentIndexChanged, Styles, [this] { Styles->update(); });
  connect(LineSwatch, &QPushButton::clicked, this, [this] {
    // The picker may write straight into the member, because it is the form's copy and stays
    // unchanged on cancel.
    if (PickColourWith(this, lineColour_))
      ShowSwatches();
  });
  connect(FillSwatch, &QPushButton::clicked, this, [this] {
    if (PickColourWith(this, fillColour_))
      ShowSwatches();
  });
  ShowSwatches();
}

// Repaints the style box along with the swatches, since its samples are drawn in the line colour.
void TRtFrameForm::ShowSwatches() {
  PaintSwatch(LineSwatch, lineColour_);
  PaintSwatch(FillSwatch, fillColour_);
  Styles->update();
}

// Turns the selected row back into width, style and double flag, the reverse of the lookup in the
// constructor, and writes line and fill to the frame.
void TRtFrameForm::accept() {
  surface::TBorderLine line;
  line.Color = lineColour_;
  // An empty selection has index -1 and is taken as style 0. The colour is set before the call, so
  // the style is applied to a line that already carries it.
  line = surface::ApplyLineStyle(line, std::max(0, Styles->currentIndex()));
  frame_.Line = {line.Color, line.Width, line.Style};
  frame_.DoubleLine = line.Double != 0;
  frame_.FillColor = fillColour_;
  QDialog::accept();
}

bool ShowFrameDialog(model::TRPRectFrame &frame, QWidget *parent) {
  TRtFrameForm form(frame, parent);
  return ::common::widgets::RunDialog(form) == QDialog::Accepted;
}

// --- Colours and font of the selected objects ----------------------------------------------

TSetObjsForm::TSetObjsForm(std::int32_t sheetColour, QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString("设置对象颜色与字体"));
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  row->addWidget(CaptionLabel("对象颜色：", this));
  Swatch = MakeSwatch(this);
  // White is only what the swatch shows at first. Colour stays empty, so confirming without a
  // choice does not paint the objects white.
  PaintSwatch(Swatch, 0xFFFFFF);
  row->addWidget(Swatch);
  BackButton = CaptionButton("背景色", this);
  row->addWidget(BackButton);
  FontButton = CaptionButton("字体", this);
  row->addWidget(FontButton);
  layout->addLayout(row);
  QPushButton *ok = nullptr;
  layout->addLayout(OkCancel(this, &ok));
  connect(Swatch, &QPushButton::clicked, this, [this] {
    // Starts from the last choice in this dialog, or from the white that the swatch shows.
    std::int32_t colour = Colour.value_or(0xFFFFFF);
    if (PickColourWith(this, colour))
      SetColour(colour);
  });
  // sheetColour is captured by value, because the constructor's parameter is gone when the button
  // is clicked.
  connect(BackButton, &QPushButton::clicked, this, [this, sheetColour] { SetColour(sheetColour); });
  connect(FontButton, &QPushButton::clicked, this, [this] {
    // A second visit goes on from the font chosen before. Font itself is set only after the picker
    // confirms, so a cancel neither sets nor clears it.
    taskmodel::TCellFont font = Font.value_or(taskmodel::TCellFont{});
    QFont chosen = sheet::propcelldlg::QFontOfCell(font);
    if (!ObjectDialogPickers().Font(this, chosen))
      return;
    sheet::propcelldlg::TakeChosenFont(chosen, font);
    Font = font;
  });
}

void TSetObjsForm::SetColour(std::int32_t colour) {
  Colour = colour;
  PaintSwatch(Swatch, colour);
}

bool ShowObjectColoursDialog(surface::THeadObjects &objects, std::int32_t sheetColour,
                             QWidget *parent) {
  TSetObjsForm form(sheetColour, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  // The form has no accept of its own, so its choices are applied here while it still exists. An
  // empty Colour or Font means that the user left that property alone.
  return surface::ApplyObjectColours(objects, form.Colour, form.Font);
}

// --- Picture reference ---------------------------------------------------------------------

TRefPicForm::TRefPicForm(model::TPictureList &pictures, QWidget *parent)
    : QDialog(parent), pictures_(pictures) {
  setWindowTitle(ToQString("图象引用"));
  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  left->addWidget(CaptionLabel("可被引用的图象资源:", this));
  List = new QListWidget(this);
  // Row i stands for pictures.At(i). The preview and Chosen use the row as an index, so the list
  // must be neither sorted nor filtered.
  for (int i = 0; i < pictures.Count(); ++i)
    List->addItem(ToQString(pictures.At(i).Graphic.Name));
  left->addWidget(List);
  layout->addLayout(left);
  auto *right = new QVBoxLayout;
  Area = new QLabel(this);
  Area->setFixedSize(160, 120);
  Area->setAlignment(Qt::AlignCenter);
  Area->setStyleSheet(QStringLiteral("background-color: white"));
  right->addWidget(Area);
  right->addLayout(OkCancel(this, &OkButton));
  layout->addLayout(right);
  // "确定" stays off until a valid row becomes current, so a confirmed dialog has a picture to
  // return.
  OkButton->setEnabled(false);
  connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0 || row >= pictures_.Count())
      return;
    // Scales to the area with the proportions kept: a 320 x 120 picture becomes 160 x 60. Small
    // pictures are enlarged here, unlike in TSetPicForm::Show.
    Area->setPixmap(PictureImage(&pictures_.At(row).Graphic)
                        .scaled(Area->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    OkButton->setEnabled(true);
  });
}

// Points into the sheet's picture list and not at a copy, so the result stays usable after the
// form is destroyed. It is null when no row is current.
model::TRPpicture *TRefPicForm::Chosen() const {
  const int row = List->currentRow();
  return row >= 0 && row < pictures_.Count() ? &pictures_.At(row) : nullptr;
}

model::TRPpicture *PickSheetPicture(model::TPictureList &pictures, QWidget *parent) {
  TRefPicForm form(pictures, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return nullptr;
  return form.Chosen();
}

// --- Picture object ------------------------------------------------------------------------

TSetPicForm::TSetPicForm(surface::THeadObjects &objects, model::TRPDataHead &object,
                         QWidget *parent)
    : QDialog(parent), objects_(objects), object_(object), chosen_(object.Picture()) {
  setWindowTitle(ToQString("图象表头设置"));
  auto *layout = new QHBoxLayout(this);
  Area = new QLabel(this);
  Area->setFixedSize(240, 180);
  Area->setAlignment(Qt::AlignCenter);
  Area->setStyleSheet(QStringLiteral("background-color: white"));
  layout->addWidget(Area);
  auto *buttons = new QVBoxLayout;
  FileButton = CaptionButton("来自文件", this);
  ClipboardButton = CaptionButton("来自剪贴板", this);
  ReferenceButton = CaptionButton("来自报表引用", this);
  ClearButton = CaptionButton("清除", this);
  OkButton = CaptionButton("确定", this);
  QPushButton *cancel = CaptionButton("取消", this);
  for (QPushButton *button :
       {FileButton, ClipboardButton, ReferenceButton, ClearButton, OkButton, cancel})
    buttons->addWidget(button);
  buttons->addStretch();
  layout->addLayout(buttons);
  // The button waits for a new picture even when the object already has one; showing the present
  // picture is not a choice to store.
  OkButton->setEnabled(false);
  connect(FileButton, &QPushButton::clicked, this, &TSetPicForm::FromFile);
  connect(ClipboardButton, &QPushButton::clicked, this, &TSetPicForm::FromClipboard);
  connect(ReferenceButton, &QPushButton::clicked, this, &TSetPicForm::FromReference);
  connect(ClearButton, &QPushButton::clicked, this, &TSetPicForm::Clear);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Only displays the present picture: source_ stays None.
  if (object.Picture())
    Show(&object.Picture()->Graphic);
}

// Shows a picture, or empties the area when there is none or it does not decode.
void TSetPicForm::Show(const taskmodel::TRPpicture *picture) {
  const QPixmap image = PictureImage(picture);
  if (image.isNull()) {
    Area->clear();
    return;
  }
  // Only shrinks: a 480 x 180 picture is shown as 240 x 90, while one of 100 x 50 keeps its size.
  Area->setPixmap(image.width() > Area->width() || image.height() > Area->height()
                      ? image.scaled(Area->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : image);
}

void TSetPicForm::FromFile() {
  const std::string path = ObjectDialogPickers().PictureFile(this);
  // Cancelling the file dialog keeps the earlier choice, unlike a file that fails to load.
  if (path.empty())
    return;
  const std::optional<std::string> bytes = fs::ReadFile(path);
  // The file is decoded into a local picture, so shown_ is replaced only after success.
  taskmodel::TRPpicture picture;
  if (!bytes || !surface::PictureFromFileBytes(*bytes, picture)) {
    // A file that cannot be read or is no picture leaves nothing to store.
    source_ = surface::TPictureSource::None;
    OkButton->setEnabled(false);
    return;
  }
  shown_ = picture;
  source_ = surface::TPictureSource::File;
  Show(&shown_);
  OkButton->setEnabled(true);
}

void TSetPicForm::FromClipboard() {
  const QImage image = QApplication::clipboard()->image();
  taskmodel::TRPpicture picture;
  if (!surface::PictureFromImage(image, picture)) {
    // The pending choice is dropped and the button switched off before the message appears, so
    // neither depends on how the box is closed.
    source_ = surface::TPictureSource::None;
    OkButton->setEnabled(false);
    common::AskTopmost(surface::NoClipboardPictureText, surface::NoClipboardPictureCaption,
                       lib::MB_OK | lib::MB_ICONERROR, this);
    return;
  }
  shown_ = picture;
  source_ = surface::TPictureSource::Clipboard;
  Show(&shown_);
  OkButton->setEnabled(true);
}

// Chooses one of the sheet's own pictures. Only the pointer is kept in chosen_, shown_ is not
// filled, and cancelling the inner dialog leaves the earlier choice in place.
void TSetPicForm::FromReference() {
  model::TRPpicture *picked = PickSheetPicture(objects_.Pictures, this);
  if (!picked)
    return;
  chosen_ = picked;
  source_ = surface::TPictureSource::Reference;
  Show(&picked->Graphic);
  OkButton->setEnabled(true);
}

// Drops the pending choice in the dialog only; the object keeps its picture, and "确定" stays off
// until another source is picked.
void TSetPicForm::Clear() {
  Area->clear();
  source_ = surface::TPictureSource::None;
  OkButton->setEnabled(false);
}

// Passes both the loaded picture and the referenced one; source_ tells which of them counts. The
// result is kept for ShowPictureDialog, which reads it after the dialog has closed.
void TSetPicForm::accept() {
  stored_ = surface::StorePictureChoice(objects_, object_, source_, shown_, chosen_);
  QDialog::accept();
}

bool ShowPictureDialog(surface::THeadObjects &objects, model::TRPDataHead &object,
                       QWidget *parent) {
  TSetPicForm form(objects, object, parent);
  if (::common::widgets::RunDialog(form) != QDialog::Accepted)
    return false;
  return form.Stored();
}

} // namespace designer::editor
