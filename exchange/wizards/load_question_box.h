// The load host's and the loader's questions in the system's question box
// (caption "请确定", the check box the question names), run through the
// dialog service so that tests answer them by script.
#pragma once

#include "exchange/load/load_host.h"

class QWidget;

namespace exchange::wizards {

// The host's Ask: the box owned by `owner` (the progress window's for a
// question that names it, when `progress` is given).
load::TLoadHostAskEvent LoadQuestionBox(QWidget *owner = nullptr,
                                        lib::IProgress *progress = nullptr);
// Information boxes ("信息") of the host.
load::TLoadInformEvent LoadInformBox(QWidget *owner = nullptr);

} // namespace exchange::wizards
