// Sizes of a sheet in points (its pixels, 96 to the inch) beside their
// centimetres, and the rules of the two size dialogs that show both: the
// one-value size dialog and the new sheet's rows and columns.
#pragma once

#include <string>
#include <string_view>

namespace designer::surface {

// centimetres = points × 87 / 3300, as "0.00".
std::string PointsToCmText(int points);
// points = centimetres × 3300 / 87, nearest, a half to the even neighbour.
int CmToPoints(double centimetres);

// An optional leading "-" and digits, within an int.
bool IsPointsText(std::string_view text, int *value = nullptr);
// A real without an exponent ("1e2" is refused).
bool IsCmText(std::string_view text, double *value = nullptr);

// The new sheet's counts of rows and columns: 1 to 254.
inline constexpr int MaxNewSheetLines = 254;
bool NewSheetCountAccepted(std::string_view text);
// Its default row height and column width in points: above 14.
inline constexpr int MinNewSheetSize = 15;
bool NewSheetSizeAccepted(std::string_view pointsText);

// The size dialog's messages: prompt + "(点数)必须为整数!" and
// prompt + "(厘米数)必须为数值!".
std::string PointsLabel(const std::string &prompt);
std::string CmLabel(const std::string &prompt);
std::string PointsErrorText(const std::string &prompt);
std::string CmErrorText(const std::string &prompt);

} // namespace designer::surface
