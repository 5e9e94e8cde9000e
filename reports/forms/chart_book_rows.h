// The rows of variable-length tables for charts, as the open workbook
// shows them.
#pragma once

#include "reports/forms/chart_draw.h"

namespace sheet::model {
class TBookModel;
}

namespace reports {

class TBookChartRows : public IChartRows {
public:
  explicit TBookChartRows(sheet::model::TBookModel &book) : book_(book) {}
  bool HasSheet(taskmodel::TReport &report) override;
  // From the table's first record on, the field of the reference's cell
  // (a calculation indicator through the evaluator); the table is put
  // back on its record on every way out.
  std::vector<std::string> RowValues(taskmodel::TReport &report, const std::string &name,
                                     int limit) override;

private:
  sheet::model::TBookModel &book_;
};

} // namespace reports
