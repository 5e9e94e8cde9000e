// The print dialogs of a sheet: "打印参数设置" (the print and page setup
// commands), "页边距设置" (margins in millimetres), "选择需打印报表" (the
// sheets printed by "打印全套报表") and "打印比例" (a rate with presets).
// The rate and margin rules are designer/surface's (print_geometry.h).
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

#include "designer/editor/sheet_printing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace designer::editor {

class TRPForm;

// Runs "页边距设置" on the margins (left, top, right, bottom in mm); they
// change only when confirmed.
bool ShowMarginDialog(taskmodel::TRect &margins);

class TBJSet : public QDialog {
public:
  explicit TBJSet(const taskmodel::TRect &margins, QWidget *parent = nullptr);
  taskmodel::TRect Margins() const;
  // 上边距, 下边距, 左边距, 右边距.
  std::array<QSpinBox *, 4> Boxes{};
};

class TFormList : public QDialog {
public:
  // Every sheet of the task in its order, each ticked.
  TFormList(const std::vector<TRPForm *> &sheets, QWidget *parent = nullptr);
  std::vector<TRPForm *> Chosen() const;
  QListWidget *List = nullptr;
  QPushButton *AllVariable = nullptr;
  QPushButton *NoVariable = nullptr;

private:
  std::vector<TRPForm *> sheets_;
};
// Appends the sheets chosen to the list.
bool ChooseSheetsToPrint(const std::vector<TRPForm *> &sheets, std::vector<TRPForm *> &chosen);
// Prints each sheet with its own settings, all pages, one after another;
// a failure stops the run after its message.
bool PrintSheetList(const std::vector<TRPForm *> &sheets);

class TFormRate : public QDialog {
public:
  explicit TFormRate(const std::string &rate, QWidget *parent = nullptr);
  QLineEdit *Rate = nullptr;
  QPushButton *OkButton = nullptr;
  // The presets of the popup menu.
  static constexpr std::array<int, 13> Presets = {10,  25,  35,  50,  75,  90, 100,
                                                  120, 150, 180, 200, 250, 300};
  void ChoosePreset(int rate);
  void Step(int by);
};
// The chosen rate as text, or the given text when cancelled.
std::string AskPrintRate(const std::string &rate);

class TSetPrintOption : public QDialog {
public:
  // `withContent`: the print command (a confirmed dialog prints); without
  // it the page setup command (a confirmed dialog stores the settings).
  TSetPrintOption(TRPForm &sheet, const std::vector<TRPForm *> &taskSheets, bool withContent,
                  QWidget *parent = nullptr);

  QComboBox *Mode = nullptr;
  QLineEdit *Rate = nullptr;
  QPushButton *OkButton = nullptr;
  QPushButton *MarginButton = nullptr;
  QPushButton *PreviewButton = nullptr;
  QRadioButton *Current = nullptr;
  QRadioButton *Whole = nullptr;
  QWidget *Content = nullptr;
  QCheckBox *Select = nullptr;
  QSpinBox *FirstPage = nullptr;
  QSpinBox *LastPage = nullptr;
  taskmodel::TRect MarginsMm;
  // The sheet's pages under the dialog's settings, at least 1.
  int PageCount() const;

  void accept() override;
  // Prints as confirmed; false after a message.
  bool PrintConfirmed();

private:
  void UpdateRules();
  TPrintSettings Chosen() const;

  TRPForm &sheet_;
  std::vector<TRPForm *> taskSheets_;
  bool withContent_;
};

// The frame's "打印(&P)" (with content) and "页面设置(&U)".
bool ShowPrintOptions(TRPForm &sheet, const std::vector<TRPForm *> &taskSheets, bool withContent);

} // namespace designer::editor
