// Analysis areas of a report and the area list its file carries.
//
// An area's binary part: Left, Top, Right, Bottom (integers), RowisCondition
// (byte), the conditions (string list), the indicator count (integer) and
// per indicator zbname, ZbCondition (strings) and CalcMethod (byte). The
// list: the count (integer), then per area its source-report name (string;
// only when the task's format version is above 1.0) and its part. DeaultOption
// and the area texts live in the report's analysis text, not here.
//
// Counts are checked against the bytes that remain before anything is made;
// a short or damaged part raises rtl::EReadError and leaves the area or the
// list as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

// The statistic of an indicator.
enum : std::uint8_t {
  cmSum = 0,      // "求和"
  cmAverage = 1,  // "平均值"
  cmMax = 2,      // "最大值"
  cmMin = 3,      // "最小值"
  cmPercent = 4,  // "百分比"
  cmCount = 5,    // "计数"
  cmRankAsc = 6,  // "升序排名"
  cmRankDesc = 7, // "降序排名"
};

struct TFxqZb {
  void WriteToStream(rtl::TStream &stream) const;
  void ReadFromStream(rtl::TStream &stream);

  std::string zbname;
  std::string ZbCondition;
  std::uint8_t CalcMethod = cmSum;
};

class TFXQ : public TanalyseObj {
public:
  using TanalyseObj::TanalyseObj;
  void WriteToStream(rtl::TStream &stream) const override;
  void ReadFromStream(rtl::TStream &stream) override;

  TFxqZb &AddIndicator(const std::string &text, std::uint8_t method);

  TRect FxqRect;
  bool RowisCondition = true;
  rtl::TStringList CalcConditions;
  std::vector<std::unique_ptr<TFxqZb>> Zbs; // in column (or row) order
  std::string exprpf;                       // source report; empty: the unit report
  bool DeaultOption = true;

private:
  std::uint8_t rowisConditionByte_ = 1;
};

using TFxqList = std::vector<std::unique_ptr<TFXQ>>;

// The area's stored text (its filter option, FxqRect, RowisCondition,
// CalcConditions, Zblistcnt, Zbs, exprpf, DeaultOption) and its reading,
// which replaces the indicators (missing booleans read false).
std::string AreaText(const TFXQ &area);
void LoadAreaText(TFXQ &area, const std::string &text);

void WriteFxqItems(rtl::TStream &stream, double taskVersion, const TFxqList &areas);
// Appends the areas read, each made on the report and task.
void ReadFxqItems(rtl::TStream &stream, double taskVersion, TReport *report, TTask *task,
                  TFxqList &areas);

} // namespace taskmodel
