/*
 * Sets up segmented code editors from segment descriptions, feeds their drop-down pickers and
 * completes a code with its check character. A dialog first adds the segments, then connects the
 * choices; from there the editor's two callbacks do the work, one filling a picker when it opens,
 * the other changing the text after a pick. The completion by check character runs apart from the
 * pickers and reads or writes the editor's text directly.
 */
#include "units/forms/codes/unit_code_editors.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "common/widgets/dialog_service.h"
#include "controls/codeedit/tree_view_target.h"
#include "controls/entry/entry_rules.h"
#include "controls/window/button_list.h"
#include "controls/window/raw_window.h"
#include "controls/window/tree_view.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/codes/code_group_tree.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "units/list/add_unit.h"
#include "units/forms/dialog_layout.h"
#include "units/codes/unit_codes.h"

namespace units::forms {

using gbk::FromQString;
using gbk::ToQString;

void SetupCodeEditor(controls::TIPEdit &editor, const std::vector<TCodeSegment> &segments) {
  for (const TCodeSegment &segment : segments) {
    controls::TSegmentRecord record;
    // Clamped before the cast so the 16-bit length can't wrap: a width of 0 becomes 1 and 300
    // becomes 255.
    record.Length = static_cast<std::uint16_t>(std::clamp(segment.Width, 1, 255));
    record.Style = segment.SingleCode ? static_cast<std::uint32_t>(controls::ES_READONLY) : 0u;
    record.Numbering = segment.Credit ? 1 : 0;
    record.DropDown = segment.Picker == TSegmentPicker::List   ? 1
                      : segment.Picker == TSegmentPicker::Tree ? 2
                                                               : 0;
    // The fixed text can be set only after the segment exists, and only when AddSegment returned
    // one.
    controls::TPickEdit *window = editor.AddSegment(&record);
    if (window && segment.SingleCode)
      window->Edit()->setText(ToQString(segment.Text));
  }
}

// Segments count from 1 but the result from 0, so segment 1's text is at index 0.
std::vector<std::string> SegmentTexts(const controls::TIPEdit &editor) {
  std::vector<std::string> texts;
  for (int n = 1; n <= editor.SegmentCount(); ++n)
    texts.push_back(FromQString(editor.Segment(n)->Edit()->text()));
  return texts;
}

// The picker's actual class decides how it is filled. One that is neither a tree nor a list, or is
// null, is left as it is.
void FillCodeChoices(controls::TWindow *picker, const taskmodel::TCode &group) {
  if (auto *tree = dynamic_cast<controls::TTreeview *>(picker)) {
    tree->Tree()->clear();
    controls::codeedit::TTreeviewLoad target(*tree->Tree());
    taskmodel::FillCodeTree(target, group, std::string(), {}, {}, group.LevelCount(), 0);
    return;
  }
  auto *list = dynamic_cast<controls::TRpListBox *>(picker);
  if (!list)
    return;
  // Emptied first, as the same picker may be filled again at its next opening and would otherwise
  // show each code twice.
  list->List()->clear();
  // A blank between code and name: a pick takes the text before it.
  for (int i = 0; i < group.CodeCount(); ++i)
    list->AddString(group.CodeAt(i) + " " + group.FieldAt(i, 0));
}

// Both callbacks stay in the editor, and the drop-down one holds the task by reference, so the
// task must outlive the editor's use of them.
void ConnectCodeChoices(controls::TIPEdit &editor, taskmodel::TTask &task, bool listedUnits) {
  // With listedUnits the group name is blank for every segment, which sends each request to the
  // unit list below.
  auto groupOf = [&task, listedUnits](int number) {
    return listedUnits ? std::string() : SegmentCodeGroup(task, number);
  };
  editor.OnDropDown = [&task, groupOf](controls::TIPEdit *sender, int number,
                                       controls::TWindow *picker) {
    const std::string name = groupOf(number);
    // A blank name skips the lookup; a name the dictionary lacks gives null. Both fall through to
    // the units.
    if (const taskmodel::TCode *group = name.empty() ? nullptr : task.LookupCodeGroup(name)) {
      FillCodeChoices(picker, *group);
      return;
    }
    // Units are offered only in a list box. A tree picker gives null here and is handled like an
    // empty list.
    auto *list = dynamic_cast<controls::TRpListBox *>(picker);
    if (list) {
      list->List()->clear();
      for (const std::string &line : ListUnitsForPicker(task))
        list->AddString(line);
    }
    if (!list || list->List()->count() == 0) {
      // Nothing to offer: the segment loses its picker once it has closed.
      controls::TPickEdit *segment =
          sender->Segment(number > CreditCodeSegmentBase ? number - CreditCodeSegmentBase : number);
      // Removal waits for the event loop because the picker is still being opened by this very
      // call. Passing the segment as the timer's context drops the call if the segment is
      // destroyed first.
      QTimer::singleShot(0, segment, [segment] {
        segment->ShowDropDown(false);
        segment->DestroyDropDowns();
      });
    }
  };
  // Acts only where the segment has no group name: the whole line, code and name, replaces the
  // segment's text.
  editor.OnPicked = [groupOf](controls::TIPEdit *sender, int number) {
    controls::TPickEdit *segment = sender->Segment(number);
    auto *list =
        segment ? dynamic_cast<controls::TRpListBox *>(segment->ActiveDropDown()) : nullptr;
    if (!list || !list->List()->currentItem() || !groupOf(number).empty())
      return;
    // A listed unit brings its name after the code.
    segment->Edit()->setText(list->List()->currentItem()->text());
  };
}

TFormIDC::TFormIDC(QWidget *parent) : QDialog(parent) {
  setWindowTitle(ToQString("自编国标单位代码"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto *form = new QFormLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setMaxLength(8);
  Edit2 = new QLineEdit(this);
  Edit2->setReadOnly(true);
  form->addRow(ToQString("自编代码前8位："), Edit1);
  form->addRow(ToQString("编码结果："), Edit2);
  OKBtn = LayOutFormDialog(*this, form);
  // Off from the start, since no textChanged has come yet; a preset of 8 characters turns it on
  // through Edit1Change.
  OKBtn->setEnabled(false);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
}

// The length is that of the converted string, in bytes. With a shorter body Edit2 keeps its last
// result, but OK is off then, so that result can't be accepted.
void TFormIDC::Edit1Change() {
  const std::string body = FromQString(Edit1->text());
  OKBtn->setEnabled(body.size() == 8);
  if (body.size() == 8)
    Edit2->setText(ToQString(body + OrgCodeCheckChar(body)));
}

std::string RunUnitCodeCheckDialog(const std::string &code, QWidget *parent) {
  // The dialog's contract is to answer blank on any failure.
  try {
    TFormIDC dialog(parent);
    // Set after the constructor has connected textChanged, so a full body shows its completed code
    // at once. An empty code is fine for substr at position 0.
    dialog.Edit1->setText(ToQString(code.substr(0, 8)));
    if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
      return {};
    return FromQString(dialog.Edit2->text());
  } catch (...) {
    return {};
  }
}

void CompleteCodeByIdcDialog(taskmodel::TTask &task, controls::TIPEdit &editor, bool credit,
                             QWidget *parent) {
  auto ask = [parent](const std::string &body) { return RunUnitCodeCheckDialog(body, parent); };
  // The selected characters of the focused segment, when there are some.
  for (int n = 1; n <= editor.SegmentCount(); ++n) {
    // The selection counts only while its segment still has the focus, so a button that calls this
    // must not take the focus when clicked.
    QLineEdit *edit = editor.Segment(n)->Edit();
    if (!edit->hasFocus() || !edit->hasSelectedText())
      continue;
    const std::string result = ask(FromQString(edit->selectedText()));
    // insert replaces the selected characters. A blank answer, as after cancelling, leaves the
    // selection untouched.
    if (!rtl::Trim(result).empty())
      edit->insert(ToQString(result));
    return;
  }
  const std::string code = editor.GetText();
  // The third argument can be true only for a unit code, never for a credit code, whatever the
  // task.
  editor.SetText(CompleteByCheckChar(code, credit, !credit && task.Context().IsSdmsTask(), ask));
}

} // namespace units::forms
