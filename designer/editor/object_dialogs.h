// The property dialogs of a sheet's drawing objects: the text box
// "设置文本框(<name>)", the rectangle frame "填充矩形框设置", the colour and
// font of the selected objects "设置对象颜色与字体", the picture of a picture
// object "图象表头设置" with its choice among the sheet's pictures
// "图象引用". Each is modal and made for one use; what they change is
// written by designer/surface's rules (object_dialog_rules.h) on "确定".
// The platform's colour, font and file dialogs are reached through the
// Pick* functions, which a caller (a test) may replace.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "designer/surface/object_dialog_rules.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace designer::editor {

// The platform's dialogs; false when cancelled.
struct TObjectDialogPickers {
  std::function<bool(QWidget *, QColor &)> Colour;
  std::function<bool(QWidget *, QFont &)> Font;
  // The chosen file's system path; empty when cancelled.
  std::function<std::string(QWidget *)> PictureFile;
};
// The pickers every object dialog starts with (QColorDialog, QFontDialog,
// QFileDialog unless a test put others).
TObjectDialogPickers &ObjectDialogPickers();

class TSetEtLbForm : public QDialog {
public:
  TSetEtLbForm(model::TRPDataHead &object, std::int32_t sheetColour, QWidget *parent = nullptr);

  QPushButton *Swatch = nullptr;
  QPushButton *BackButton = nullptr;
  QPushButton *FontButton = nullptr;
  QRadioButton *AlignButtons[3] = {};
  QPlainTextEdit *TextBox = nullptr;
  QPushButton *OkButton = nullptr;

  void SetColour(std::int32_t colour);
  void accept() override;

private:
  void FitToText();

  model::TRPDataHead &object_;
  std::int32_t sheetColour_;
  std::int32_t colour_ = 0;
  bool colourChanged_ = false;
  taskmodel::TCellFont font_;
  QWidget *buttonBar_ = nullptr;
};
bool ShowTextBoxDialog(model::TRPDataHead &object, std::int32_t sheetColour,
                       QWidget *parent = nullptr);

class TRtFrameForm : public QDialog {
public:
  explicit TRtFrameForm(model::TRPRectFrame &frame, QWidget *parent = nullptr);

  QPushButton *LineSwatch = nullptr;
  QPushButton *FillSwatch = nullptr;
  QComboBox *Styles = nullptr;

  void accept() override;

private:
  void ShowSwatches();

  model::TRPRectFrame &frame_;
  std::int32_t lineColour_;
  std::int32_t fillColour_;
};
bool ShowFrameDialog(model::TRPRectFrame &frame, QWidget *parent = nullptr);

class TSetObjsForm : public QDialog {
public:
  explicit TSetObjsForm(std::int32_t sheetColour, QWidget *parent = nullptr);

  QPushButton *Swatch = nullptr;
  QPushButton *BackButton = nullptr;
  QPushButton *FontButton = nullptr;
  // What was chosen: set only when changed.
  std::optional<std::int32_t> Colour;
  std::optional<taskmodel::TCellFont> Font;

private:
  void SetColour(std::int32_t colour);
};
// True when confirmed and something changed.
bool ShowObjectColoursDialog(surface::THeadObjects &objects, std::int32_t sheetColour,
                             QWidget *parent = nullptr);

class TRefPicForm : public QDialog {
public:
  explicit TRefPicForm(model::TPictureList &pictures, QWidget *parent = nullptr);

  QListWidget *List = nullptr;
  QLabel *Area = nullptr;
  QPushButton *OkButton = nullptr;
  model::TRPpicture *Chosen() const;

private:
  model::TPictureList &pictures_;
};
// The chosen resource itself; nullptr when none was chosen.
model::TRPpicture *PickSheetPicture(model::TPictureList &pictures, QWidget *parent = nullptr);

class TSetPicForm : public QDialog {
public:
  TSetPicForm(surface::THeadObjects &objects, model::TRPDataHead &object,
              QWidget *parent = nullptr);

  QLabel *Area = nullptr;
  QPushButton *FileButton = nullptr;
  QPushButton *ClipboardButton = nullptr;
  QPushButton *ReferenceButton = nullptr;
  QPushButton *ClearButton = nullptr;
  QPushButton *OkButton = nullptr;
  surface::TPictureSource Source() const { return source_; }

  void FromFile();
  void FromClipboard();
  void FromReference();
  void Clear();
  void accept() override;
  // Whether the object shows a picture after "确定".
  bool Stored() const { return stored_; }

private:
  void Show(const taskmodel::TRPpicture *picture);

  surface::THeadObjects &objects_;
  model::TRPDataHead &object_;
  surface::TPictureSource source_ = surface::TPictureSource::None;
  taskmodel::TRPpicture shown_;
  model::TRPpicture *chosen_ = nullptr;
  bool stored_ = false;
};
// True when the object shows a picture afterwards (a new object without
// one is removed again by its caller).
bool ShowPictureDialog(surface::THeadObjects &objects, model::TRPDataHead &object,
                       QWidget *parent = nullptr);

} // namespace designer::editor
