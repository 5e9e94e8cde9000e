/*
 * Joins the cell rules in rules_ to the controls of the base editor. BindCell picks and styles the
 * control for a cell and then has FillChoices load its list or code tree. After that SetText and
 * GetText translate between the stored value and what the control shows. For combo boxes both
 * depend on the rules still being bound to the same cell.
 */
#include "controls/codeedit/rp_editor.h"

#include <algorithm>

#include "common/text/text_routines.h"
#include "controls/codeedit/code_tree_binding.h"
#include "controls/entry/entry_rules.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/codes/code_group_tree.h"

namespace controls::codeedit {

using namespace controls;

TRpEditor::TRpEditor(QWidget *host, taskmodel::ICodeCellTask *task) : TEditor(host), rules_(task) {}

bool TRpEditor::IsComboActive() const {
  TWindow *active = ActiveControl();
  return active && (active == ComboBox() || active == TreeComboBox());
}

void TRpEditor::BindCell(taskmodel::TMainCell *cell) {
  // Read before the old control is hidden, because that would lose the answer; the new control is
  // shown again at the end.
  const bool shown = IsShown();
  // SetKind may make another control the active one, so the old one is hidden while it can still
  // be reached.
  if (ActiveControl())
    ActiveControl()->SetVisible(false);
  rules_.BindCell(cell);
  SetKind(rules_.Kind());
  if (cell) {
    QFont font(gbk::ToQString(cell->Font.Name));
    // Keeps the size at 1 or more, as Qt does not accept a point size of zero or less.
    font.setPointSize(std::max(1, rules_.FontHeight()));
    SetFont(font);
  }
  if (ActiveControl() == EditField()) {
    const taskmodel::TEditFieldSetup setup = rules_.EditFieldSetup();
    std::uint32_t style = 0;
    // Alignment is applied to single-line fields; a multi-line field scrolls sideways when it does
    // not wrap.
    if (setup.Multiline) {
      style = ES_MULTILINE | ES_AUTOVSCROLL;
      if (!setup.WordWrap)
        style |= ES_AUTOHSCROLL;
    } else {
      style = ES_AUTOHSCROLL;
      if (setup.Alignment == taskmodel::TLayout::haRight)
        style |= ES_RIGHT;
      else if (setup.Alignment == taskmodel::TLayout::haCenter)
        style |= ES_CENTER;
    }
    EditField()->SetStyle(style);
    EditField()->SetColor(static_cast<gui::TColor>(setup.BackColor));
    EditField()->SetMaxLength(setup.MaxLength);
  }
  FillChoices();
  if (shown)
    ShowEditor(true);
}

void TRpEditor::FillChoices() {
  const taskmodel::TCellChoices choices = rules_.FillChoices();
  // Stays empty without a code group, and assigning it below then also removes the search left
  // from an earlier cell.
  TMyCombobox::TLookupEvent search;
  if (choices.Group)
    search = [this](std::string_view text, common::TStringMap &map,
                    const TMyCombobox::TLookupFilter &keep) {
      // The rules' filter receives group and code while the combo's takes the code alone. An unset
      // filter keeps every code.
      rules_.SearchCodes(text, &map, [&keep](const taskmodel::TCode &, const std::string &code) {
        return !keep || keep(code);
      });
    };
  if (choices.Tree && TreeComboBox()) {
    TTreeCombobox &box = *TreeComboBox();
    box.LeafOnly = choices.LeafOnly;
    box.CheckBoxes = choices.CheckBoxes;
    FillCodeTreeBox(box, *choices.Group, choices.TopCode, choices.Cell, choices.Report,
                    choices.Column);
    box.OnLookup = search;
  }
  if (TMyCombobox *combo = ComboBox()) {
    rtl::TStringList items;
    for (const std::string &item : choices.Items)
      items.Add(item);
    combo->SetItems(items);
    combo->OnLookup = search;
  }
}

bool TRpEditor::AcceptsText(std::string_view text) {
  return rules_.AcceptsText(text);
}

void TRpEditor::SetText(std::string_view text) {
  TMyCombobox *combo = IsComboActive() ? static_cast<TMyCombobox *>(ActiveControl()) : nullptr;
  TMyCombobox::TLookupEvent search;
  // The lookup is taken off while the text is set, so that loading a value does not start a code
  // search, and is put back afterwards.
  if (combo)
    std::swap(search, combo->OnLookup);
  const taskmodel::TDataCell *data = rules_.Data();
  // Logical cells are shown by list item, so the value is turned into an item index instead of
  // being written as text.
  if (combo && data && data->DataType == taskmodel::dtLogical)
    combo->SetItemIndex(taskmodel::TRpEditorRules::LogicalItemOf(text));
  else
    TEditor::SetText(text);
  if (combo)
    combo->OnLookup = std::move(search);
  if (TTreeCombobox *box = TreeComboBox(); box && combo == box) {
    if (box->CheckBoxes) {
      // Several codes are stored separated by commas: "01,03" checks the nodes with codes 01 and
      // 03 and unchecks the others.
      const common::TStringArray codes = common::SplitToArray(text, ",");
      for (TCheckTreeNode *node : box->Tree()->Tree().Nodes()) {
        const std::string code = taskmodel::CodeOfTreeItemText(node->Text);
        const bool checked = std::find(codes.begin(), codes.end(), code) != codes.end();
        node->SetChecked(checked);
      }
    } else if (rules_.CodeGroup()) {
      taskmodel::LocateCodeInTree(box->TreeTarget(), text, rules_.CodeGroup());
    }
  }
}

// The rules get both the text and the item index of a combo to work out the stored value; other
// controls return their text directly.
std::string TRpEditor::GetText() const {
  if (!IsComboActive())
    return TEditor::GetText();
  const auto *combo = static_cast<const TMyCombobox *>(ActiveControl());
  return rules_.ValueOfCombo(combo->GetText(), combo->GetItemIndex());
}

} // namespace controls::codeedit
