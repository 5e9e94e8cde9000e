// "重码检索指标定义": the indicators the duplicate-code search of reporting
// units shows, kept in the task's "_Resource\aDefineRecodeZb.txt".
#pragma once

#include <string>
#include <vector>

namespace runtime {
class ICommandHost;
}
namespace taskmodel {
class TTask;
}

namespace datatools {

// The lines of the file; none when it is missing.
std::vector<std::string> ReadRecodeIndicators(const taskmodel::TTask &task);
// Refuses a read-only login; the task is marked changed by the caller.
void WriteRecodeIndicators(const taskmodel::TTask &task, const std::vector<std::string> &lines);
void DefineRecodeIndicatorsCommand(runtime::ICommandHost &host);

} // namespace datatools
