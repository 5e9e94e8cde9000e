// The segmented code editors the unit dialogs share: the unit-code editor
// and the credit-code editor set up from their segments
// (units/unit_code_segments.h), the pickers that offer a code group's
// codes or the listed units, and the check-character dialog "自编国标单位代码"
// with the completion of a code by it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "controls/codes/pick_edit.h"
#include "units/codes/unit_code_segments.h"

class QLineEdit;
class QPushButton;

namespace taskmodel {
class TCode;
class TTask;
} // namespace taskmodel

namespace units::forms {

// Adds the segments to an empty editor: widths, fixed single codes,
// pickers; credit segments ask with 1000 + n.
void SetupCodeEditor(controls::TIPEdit &editor, const std::vector<TCodeSegment> &segments);
// The segments' texts in order.
std::vector<std::string> SegmentTexts(const controls::TIPEdit &editor);

// Fills a picker with a group's codes: a tree for a group with levels, else
// one line per code, "code name".
void FillCodeChoices(controls::TWindow *picker, const taskmodel::TCode &group);

// Answers an editor's picker request: the segment's code group when the
// dictionary has it, else the listed units (with none the segment loses
// its picker). A unit picked from the list brings its name. The unit
// picker of a task that keeps a unit list offers only the units.
void ConnectCodeChoices(controls::TIPEdit &editor, taskmodel::TTask &task,
                        bool listedUnits = false);

// "自编国标单位代码": the first 8 characters of an organisation code and the
// code completed with its check character; "确定" only for 8 characters.
class TFormIDC : public QDialog {
public:
  explicit TFormIDC(QWidget *parent = nullptr);
  QLineEdit *Edit1;
  QLineEdit *Edit2;
  QPushButton *OKBtn;

private:
  void Edit1Change();
};

// The completed 9-character code, empty when cancelled.
std::string RunUnitCodeCheckDialog(const std::string &code, QWidget *parent = nullptr);

// An IDC button: the selected characters of the focused segment when there
// are any, else the editor's code (CompleteByCheckChar), completed by the
// check-character dialog.
void CompleteCodeByIdcDialog(taskmodel::TTask &task, controls::TIPEdit &editor, bool credit,
                             QWidget *parent = nullptr);

} // namespace units::forms
