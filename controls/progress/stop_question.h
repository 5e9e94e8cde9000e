// The question the stop buttons of the wait windows ask before a run is
// stopped. It runs through the dialog service like every box.
#pragma once

class QWidget;

namespace controls {

// "您确实希望终止吗？" captioned "确认终止" over the owner; true only for Yes (a
// box closed without a choice answers No).
bool AskConfirmStop(QWidget *owner);

} // namespace controls
