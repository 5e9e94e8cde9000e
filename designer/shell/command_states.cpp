/*
 * Works out from a plain snapshot of the frame which command groups go on, go off or stay as they
 * are. The tests run from the most restrictive state to the least, and the first match decides the
 * sheet groups, so their order is part of the rule. A group never assigned stays nullopt.
 */
#include "designer/shell/command_states.h"

#include <algorithm>

#include "designer/shell/action_table.h"

namespace designer::shell {

namespace {

// Turns every sheet group off first, so a caller names just the ones it wants on; groups 0, 17 and
// 18 are not touched.
void SetSheetGroups(TCommandDecision &decision, std::initializer_list<int> on) {
  for (int group : SheetGroups)
    decision.Groups[group] = false;
  for (int group : on)
    decision.Groups[group] = true;
}

} // namespace

TCommandDecision DecideCommandGroups(const TFrameState &state) {
  TCommandDecision decision;
  decision.Groups[0] = true;
  decision.Groups[17] = state.TaskOpen;
  const TSheetState *sheet = state.HasTaskWindow ? state.Sheet : nullptr;
  decision.Groups[18] = state.TaskOpen && sheet && (sheet->SheetKind == 2 || sheet->SheetKind == 7);
  if (!state.HasTaskWindow) {
    SetSheetGroups(decision, {});
    return decision;
  }
  // A task window without a sheet leaves the sheet groups undecided, whereas having no task window
  // turns them off.
  if (!sheet)
    return decision;
  const int editState = sheet->EditState;
  if (editState == 17 || editState == 18) {
    SetSheetGroups(decision, {});
    return decision;
  }
  if (editState == 1 || editState == 2 || editState == 4 || editState == 6) {
    SetSheetGroups(decision, {3});
    return decision;
  }
  const bool noObject = !sheet->HasSelectedObject;
  if (sheet->CellEditorActive || sheet->LabelEditVisible) {
    SetSheetGroups(decision, {1, 2, 3, 6, 7, 8, 15, 16});
    if (sheet->LabelEditVisible)
      decision.Layout = sheet->ObjectLayout;
  } else if (noObject && !sheet->HasBlockSelection && !sheet->MultiSelected &&
             sheet->CurrentCellMark != 1 && !sheet->CurrentCellEditing) {
    SetSheetGroups(decision, {1, 3, 5, 16});
    decision.SumRow = sheet->SheetKind == 1;
  } else if (sheet->CurrentCellMark == 1 && !sheet->CurrentCellEditing && noObject &&
             !sheet->HasBlockSelection) {
    SetSheetGroups(decision, {1, 2, 3, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16});
    // Group 4 is missing from the list above and so was just turned off; it comes back on unless
    // the flags equal 15.
    decision.Groups[4] = sheet->CurrentEdgeFlags != 15;
    decision.Layout = sheet->CellLayout;
  } else if (sheet->HasBlockSelection && noObject) {
    SetSheetGroups(decision, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16});
    decision.Layout = sheet->CellLayout;
  } else if (!noObject || sheet->MultiSelected) {
    SetSheetGroups(decision, {1, 2, 3, 13, 15, 16});
    if (sheet->SelectedIsHeadLabel || sheet->SelectedIsHeadVariable) {
      decision.Groups[6] = true;
      decision.Layout = sheet->ObjectLayout;
    }
    if (sheet->MultiSelected)
      decision.Groups[6] = true;
    decision.EnableHorizontalButtons = true;
  }
  // While the current cell is being edited with no cell editor, label editor, object, block or
  // multi-selection reported, no branch matches and the sheet groups stay undecided.
  return decision;
}

bool IsWorkspaceSheetCommand(const TActionRow &row) {
  const bool sheetPart = row.part == SheetCommandsPart || row.part == DefinitionCommandsPart;
  return sheetPart &&
         std::find(SheetGroups.begin(), SheetGroups.end(), row.group) != SheetGroups.end();
}

} // namespace designer::shell
