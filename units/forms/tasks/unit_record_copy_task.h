// Copying the current data set's unit records of a period into another
// data-set folder for the open task (unit_record_copy.h), asking in the
// question box before an existing unit's data are overwritten.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace calc {
class TTaskCalc;
}

namespace units::forms {

// `reportNames` are reports of the task; the copy walks the task's unit
// report, which must be among them. `owner` is the question box's owner
// (the progress window while one runs).
void CopyUnitRecordsToDataset(QWidget *owner, calc::TTaskCalc &calc, const std::string &bbq,
                              const std::string &targetFolder,
                              const std::vector<std::string> &reportNames,
                              std::vector<long> &recNos);

} // namespace units::forms
