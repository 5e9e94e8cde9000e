// The windows through which a user writes or tries out a formula of a
// report: the formula editor service (ShowFormulaEditor), the evaluate
// dialog ("公式求值") and the code-cell dialog ("代码表元向导"). Their rules
// are calc/views/formula_windows_model.h.
//
// The formula editor runs a wizard without making it modal, so that the
// user can pick cells on the report sheets, and waits for it in a local
// event loop. While it waits the task cannot be closed or its unit changed
// (TaskChangeBlocked), and a result that arrives after the task was
// replaced anyway is dropped, never written into a report that may be
// gone.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "calc/views/formula_windows_model.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace calc::forms {

class TExpEdit;

struct TFormulaEditRequest {
  taskmodel::TReport *Report = nullptr;
  std::string Caption;
  char ResultType = '*';
  bool ShortNames = false;
  std::string WindowText;
  bool Refocus = false;
  bool CodeCells = false;
  // A condition that may hold bracketed cell arrays (the design program's).
  bool Condition = false;
};

// The formula definition wizard as the editor service drives it. The full
// wizard belongs to a later part of the system, which registers it at
// start-up; without one the service uses a plain formula window.
class IFormulaWizard {
public:
  virtual ~IFormulaWizard() = default;
  // Sets the wizard up; its title is "公式定义向导--" + caption.
  virtual void Setup(const TFormulaEditRequest &request, const std::string &formula) = 0;
  // Shown without being modal.
  virtual QWidget &Window() = 0;
  // The text accepted when the wizard closed with acceptance.
  virtual std::string AcceptedText() const = 0;
  // Called once when the wizard closes: true when a formula was accepted.
  std::function<void(bool accepted)> OnClosed;
};
using TFormulaWizardFactory = std::function<std::unique_ptr<IFormulaWizard>(QWidget *host)>;
// Installs the wizard (empty: the plain formula window again).
void SetFormulaWizardFactory(TFormulaWizardFactory factory);

// Whether "确定" may take the trimmed text: blank, or compiling on the
// request's report (the compiler tells the user what is wrong) to the type
// asked for.
bool FormulaAcceptable(const TFormulaEditRequest &request, const std::string &text);

// The closing every formula window shares: "确定" takes the trimmed text
// only when it is acceptable (the window then accepts, else stays open),
// and OnClosed hears of the close once.
class TFormulaClosing {
public:
  void Reset(const std::string &formula) { accepted_ = formula; }
  bool Take(const TFormulaEditRequest &request, const std::string &text);
  void Closed(IFormulaWizard &window, bool accepted);
  const std::string &Accepted() const { return accepted_; }

private:
  std::string accepted_;
  bool closed_ = false;
};

// True when the user accepted a formula, which then replaces `formula`
// (trimmed); false leaves it as it was.
bool ShowFormulaEditor(const TFormulaEditRequest &request, std::string &formula);

// The plain formula window: the formula box, "确定" and "取消". It keeps
// itself open while a non-blank formula does not compile or gives another
// type than asked for; a blank formula is accepted as the empty text.
class TFormulaEditWindow : public QDialog, public IFormulaWizard {
public:
  explicit TFormulaEditWindow(QWidget *parent = nullptr);
  void Setup(const TFormulaEditRequest &request, const std::string &formula) override;
  QWidget &Window() override { return *this; }
  std::string AcceptedText() const override { return closing_.Accepted(); }
  TExpEdit &Box() const { return *box_; }
  void TryAccept();

protected:
  void done(int result) override;

private:
  TExpEdit *box_;
  TFormulaEditRequest request_;
  TFormulaClosing closing_;
};

class TfmEvaluate : public QDialog {
public:
  inline static constexpr int kWizardResult = 3;
  TfmEvaluate(calc::TTaskCalc &calc, taskmodel::TReport &report, QWidget *parent = nullptr);
  TExpEdit &Edit1() const { return *edit1_; }
  QLineEdit &Edit2() const { return *edit2_; }
  QPushButton &BitBtn1() const { return *bitBtn1_; }
  QPushButton &BitBtn2() const { return *bitBtn2_; }
  // "求值": the formula box's value into the value box.
  void Evaluate();

private:
  calc::TTaskCalc &calc_;
  taskmodel::TReport &report_;
  TExpEdit *edit1_;
  QLineEdit *edit2_;
  QPushButton *bitBtn1_;
  QPushButton *bitBtn2_;
};

// Runs the evaluate dialog until its close box; "..." edits the formula
// with the editor service in between.
void ShowEvaluate(calc::TTaskCalc &calc, taskmodel::TReport &report, QWidget *parent = nullptr);

class TdefOperationItem : public QDialog {
public:
  TdefOperationItem(const calc::TCodeCellChoice &choice, const std::string &text,
                    QWidget *parent = nullptr);
  QComboBox &OperatCombo() const { return *operatCombo_; }
  QComboBox &ValueCombo() const { return *valueCombo_; }
  // The comparison the dialog stands for now.
  std::string Comparison() const;

private:
  bool codeCell_;
  QComboBox *operatCombo_;
  QComboBox *valueCombo_;
};

// True when the user confirmed; `text` then holds operator + value.
bool ShowCodeCellWizard(const taskmodel::TTask &task, const taskmodel::TReport &report,
                        const std::string &cellName, std::string &text, QWidget *parent = nullptr);

} // namespace calc::forms
