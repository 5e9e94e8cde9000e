// Batch totals over periods ("多期汇总"): the installation's own summary
// unit totalled, with every lower summary unit re-totalled, for each of
// several periods in turn.
//
// Invariants: the period current before the run is current again after
// it, however the run ends. A period without any unit record is skipped.
// Each period is totalled whole before the next starts: a stop or a
// failure ends the run and keeps the periods done before. Writes refuse a
// protected task, a read-only login and a read-only data set before the
// first record is touched.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace calc {
class TTaskCalc;
}
namespace sheet::model {
class TBookModel;
}
namespace units {
class TUserList;
}

namespace totals {

class TBatchSum {
public:
  // `userList` (may be null) gives the tree of summary units; `progress`
  // (may be null) takes a step per lower unit on its bar 0 and one per
  // period on its bar 1, and may stop the run.
  TBatchSum(calc::TTaskCalc &calc, sheet::model::TBookModel &book, units::TUserList *userList,
            lib::IProgress *progress);

  // Totals the own unit in each period, in the order given.
  void Run(const std::vector<std::string> &periods);

  // The periods totalled, in order.
  std::vector<std::string> Summed;

private:
  void SumPeriod(const std::string &period);

  calc::TTaskCalc &calc_;
  sheet::model::TBookModel &book_;
  units::TUserList *userList_;
  lib::IProgress *progress_;
};

} // namespace totals
