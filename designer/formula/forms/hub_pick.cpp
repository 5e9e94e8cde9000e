/*
 * Lends the message hub's single cell-pick handler to one holder at a time and puts the former
 * handler back on Release.
 */
#include "designer/formula/forms/hub_pick.h"

#include <utility>

#include "designer/formula/cell_pick_rules.h"

namespace designer::formula::forms {

void THubPick::Hold(taskmodel::TReport &target, TPicked picked) {
  if (held_)
    return;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  previous_ = hub.OnCellsPicked;
  // The handler keeps a reference to the target, which must therefore outlive the hold; picks that
  // belong to no report are dropped.
  hub.SetCellPickHandler([&target, picked = std::move(picked)](taskmodel::TRpSheet *sheet,
                                                               taskmodel::TCellRange block) {
    taskmodel::TReport *clicked = ReportOfHubSheet(sheet);
    if (clicked == nullptr)
      return;
    const std::string name = PickedCellName(target, *clicked, block);
    if (!name.empty())
      picked(name);
  });
  held_ = true;
}

void THubPick::Release() {
  if (!held_)
    return;
  taskmodel::Messenger().SetCellPickHandler(std::move(previous_));
  previous_ = nullptr;
  held_ = false;
}

} // namespace designer::formula::forms
