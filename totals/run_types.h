// The types a totals run is handed, declared for the headers that only
// name them.
#pragma once

namespace lib {
class IProgress;
}
namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TDataCell;
class TReport;
class TReportTable;
class TRpDataset;
class TTask;
} // namespace taskmodel
