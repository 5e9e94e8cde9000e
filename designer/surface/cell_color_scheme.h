// TRPIniCellColor: a sheet's colour scheme, the colours its cells take by
// kind and type (the painting reads them from the sheet, TRPForm::Scheme). Its
// record in the sheet file is 22 bytes (the two modes, then the fixed,
// character, numeric, date and logical colours, little-endian); the line
// colour is kept in the sheet's extended settings under LineColorKey.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {
class TStream;
}
namespace taskmodel {
class TReport;
}

namespace designer::surface {

inline constexpr const char *LineColorKey = "colorplan.LineColor";
inline constexpr int ColorSchemeRecordBytes = 22;
// The platform's button face colour (a system colour index).
inline constexpr std::int32_t ButtonFaceColor = static_cast<std::int32_t>(0x8000000F);

struct TRPIniCellColor {
  // 3: data cells keep their own colours; others take the scheme's by type.
  std::uint8_t DataMode = 3;
  // 0: no fill from the scheme; 3: their own colours; others the scheme's.
  std::uint8_t FixedMode = 0;
  std::int32_t FixedColor = ButtonFaceColor;
  std::int32_t CharColor = 0xFFFFFF;
  std::int32_t NumberColor = 0xFFFF80;  // RGB (128, 255, 255)
  std::int32_t DateColor = 0xE4FFBF;    // RGB (191, 255, 228)
  std::int32_t LogicalColor = 0x99FF80; // RGB (128, 255, 153)
  std::int32_t LineColor = 0;

  // Every field of the source; false for none.
  bool Assign(const TRPIniCellColor *source);
  void WriteTo(rtl::TStream &stream) const;
  // Raises rtl::Exception on a cut record, the scheme unchanged.
  void ReadFrom(rtl::TStream &stream);
  // Into the report's stored scheme (without the line colour); the sheet
  // reads it back as model::TRPForm::Scheme.
  void StoreIn(taskmodel::TReport &report) const;
  // The line colour in an extended-settings text; a missing value or one
  // that is no number reads as 0 (black).
  void WriteLineColor(std::string &settings) const;
  void ReadLineColor(const std::string &settings);
  bool operator==(const TRPIniCellColor &) const = default;
};

} // namespace designer::surface
