// "同户数据集": a same-unit data set is named (among the existing ones),
// its periods are chosen and it is built from its linked set while the
// long-run wait window shows the work and offers the stop. The current
// data set stays.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace controls {
class THZWaitObj;
}

namespace rtl {
class TStringList;
}

namespace taskmodel {
class TTask;
}

namespace units::forms {

// The names of the data folder's sets that are same-unit sets, the
// system's own sets left out.
rtl::TStringList SameUnitDataSetNames(const taskmodel::TTask &task);

// Builds the set over the periods in a wait window (one of its own unless
// one is given); a stop ends the run with the usual cancel.
void MakeSameBbhDataset(taskmodel::TTask &task, const std::string &name,
                        const std::vector<std::string> &periods,
                        controls::THZWaitObj *wait = nullptr);

// The command: the name, then the periods (every period of the task
// offered); a cancel of either ends it silently.
void RunSameBbhDatasetCommand(taskmodel::TTask &task, QWidget *owner = nullptr);

} // namespace units::forms
