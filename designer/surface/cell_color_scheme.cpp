/*
 * Moves a sheet's cell colours between memory, the binary record, the report and the extended
 * settings text. WriteTo and ReadFrom must go through the fields in the same order, since the
 * record holds bare values without names. The line colour travels apart from the others, through
 * WriteLineColor and ReadLineColor, so a complete load needs both readers.
 */
#include "designer/surface/cell_color_scheme.h"

#include "common/text/name_value_text.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/streams.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

bool TRPIniCellColor::Assign(const TRPIniCellColor *source) {
  if (!source)
    return false;
  *this = *source;
  return true;
}

void TRPIniCellColor::WriteTo(rtl::TStream &stream) const {
  taskmodel::WriteStreamByte(stream, DataMode);
  taskmodel::WriteStreamByte(stream, FixedMode);
  for (const std::int32_t color : {FixedColor, CharColor, NumberColor, DateColor, LogicalColor})
    taskmodel::WriteStreamInt(stream, color);
}

void TRPIniCellColor::ReadFrom(rtl::TStream &stream) {
  // Starting from the current values keeps LineColor, which the record does not carry, through the
  // final assignment.
  TRPIniCellColor read = *this;
  read.DataMode = taskmodel::ReadStreamByte(stream);
  read.FixedMode = taskmodel::ReadStreamByte(stream);
  for (std::int32_t *color :
       {&read.FixedColor, &read.CharColor, &read.NumberColor, &read.DateColor, &read.LogicalColor})
    *color = taskmodel::ReadStreamInt(stream);
  *this = read;
}

void TRPIniCellColor::StoreIn(taskmodel::TReport &report) const {
  report.DataColorMode = DataMode;
  report.LabelColorMode = FixedMode;
  // The file keeps one colour for the numeric and the character types
  // each; the reader spreads them over the types the same way.
  report.ColorPlan = {NumberColor, NumberColor, LogicalColor, CharColor, DateColor,
                      CharColor,   CharColor,   CharColor,    FixedColor};
}

void TRPIniCellColor::WriteLineColor(std::string &settings) const {
  ::common::SetParamValue(settings, LineColorKey, std::to_string(LineColor));
}

void TRPIniCellColor::ReadLineColor(const std::string &settings) {
  std::int64_t value = 0;
  // The range test comes before the narrowing cast: 2147483648 parses as a 64-bit number but does
  // not fit, so it gives 0 instead of wrapping to a negative colour.
  const bool number =
      rtl::TryWholeInt64(::common::FetchParamValue(settings, LineColorKey), value) &&
      value >= INT32_MIN && value <= INT32_MAX;
  LineColor = number ? static_cast<std::int32_t>(value) : 0;
}

} // namespace designer::surface
