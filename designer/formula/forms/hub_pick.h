// A dialog's hold on the message hub's cell picks while it is shown: the
// pick's name as the target sheet sees it (cell_pick_rules.h) goes to the
// dialog, and the handler that was there before comes back on release.
#pragma once

#include <functional>
#include <string>

#include "taskmodel/hub/messenger.h"

namespace taskmodel {
class TReport;
}

namespace designer::formula::forms {

class THubPick {
public:
  using TPicked = std::function<void(const std::string &name)>;
  THubPick() = default;
  ~THubPick() { Release(); }
  THubPick(const THubPick &) = delete;
  THubPick &operator=(const THubPick &) = delete;

  // Picks on any sheet named for `target`; a block naming no cell is
  // dropped. Holding already changes nothing.
  void Hold(taskmodel::TReport &target, TPicked picked);
  void Release();
  bool Held() const { return held_; }

private:
  bool held_ = false;
  taskmodel::TMessenger::TCellsPicked previous_;
};

} // namespace designer::formula::forms
