// The system's message and question boxes: error, warning and information
// boxes, the yes/no question, the question box with up to four buttons and
// two check boxes, and the information window for long texts. Texts are GBK
// and become QStrings only at the widgets. Each box is owned by the window
// the caller names, else by GetOwnerWindow(), and runs through RunDialog,
// so that tests answer it by script. A box closed without a choice never
// answers Yes: a yes/no question answers No, the question box 16.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

#include <array>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace controls {

// Error box (error icon, top-most); shows nothing for an empty message or
// exactly "cancel", the texts of a stop the user asked for.
void ShowError(std::string_view message, QWidget *owner = nullptr);
// Box captioned "警告" with the warning icon, top-most.
void ShowWarning(std::string_view message, QWidget *owner = nullptr);
// Information box (top-most), or with asWindow the modal TInfoForm that
// scrolls long texts.
void ShowInfoBox(std::string_view caption, std::string_view message, QWidget *owner = nullptr,
                 bool asWindow = false);
// ShowInfoBox captioned "信息".
void ShowInfo(std::string_view message, QWidget *owner = nullptr, bool asWindow = false);
// Yes/No box captioned "请确定", top-most; true only for Yes.
bool AskYesNo(std::string_view question, QWidget *owner = nullptr);
// Asks whether to stop the running operation.
bool AskStopOperation(QWidget *owner = nullptr);

// Answers of the question box: the pressed button, or kAskClosed when the
// box was closed without one, plus the flags of the checked check boxes.
enum : int {
  kAskButton1 = 1,
  kAskButton2 = 2,
  kAskButton3 = 4,
  kAskButton4 = 8,
  kAskClosed = 16,
  kAskCheck1 = 32,
  kAskCheck2 = 64,
};

// The question box: check-box texts and button captions are lines separated
// by CR LF (the first two and the first four are used); no box starts
// checked.
int AskWithButtons(std::string_view message, std::string_view caption, std::string_view checkTexts,
                   std::string_view buttonCaptions, QWidget *owner = nullptr);
// The same with the check boxes checked at start by kAskCheck1/kAskCheck2
// in initialChecks; with exclusive at most one of the two is checked.
int AskWithButtonsEx(std::string_view message, std::string_view caption,
                     std::string_view checkTexts, std::string_view buttonCaptions, QWidget *owner,
                     int initialChecks, bool exclusive);

// Where the question box puts its parts, in pixels of the box, given the
// measured message (WrappedTextExtent at 350), which check boxes show and
// how many buttons. Kept apart from the widgets so the rule is tested alone.
struct TQuestionBoxLayout {
  QRect message;
  std::array<QRect, 2> checks;  // empty when not shown
  std::array<QRect, 4> buttons; // empty when not shown
  QSize box;
};
TQuestionBoxLayout LayoutQuestionBox(QSize message, QSize check1, QSize check2, int buttonCount,
                                     QSize button);

// The question box itself; AskWithButtonsEx makes and runs it.
class TQuestionBox : public QDialog {
  Q_OBJECT
public:
  TQuestionBox(std::string_view message, std::string_view caption, std::string_view checkTexts,
               std::string_view buttonCaptions, int initialChecks, bool exclusive, QWidget *owner);

  QLabel *MessageLabel() const { return message_; }
  QCheckBox *CheckBox(int i) const { return checks_[i]; }
  // Buttons 0..3 (numbers 1, 2, 4 and 8); nullptr when not shown.
  QPushButton *Button(int i) const { return buttons_[i]; }

  // Closing without a button ends with kAskClosed.
  void reject() override;

private:
  int CheckFlags() const;

  QLabel *message_ = nullptr;
  std::array<QCheckBox *, 2> checks_{};
  std::array<QPushButton *, 4> buttons_{};
};

// The modal information window for long texts: a read-only memo that
// scrolls when needed and a "确定" button under it.
class TInfoForm : public QDialog {
  Q_OBJECT
public:
  TInfoForm(std::string_view caption, std::string_view text, QWidget *owner);

  QPlainTextEdit *Memo() const { return memo_; }
  QPushButton *CloseButton() const { return closeBtn_; }

private:
  QPlainTextEdit *memo_;
  QPushButton *closeBtn_;
};

} // namespace controls
