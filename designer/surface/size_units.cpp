/*
 * Converts sizes between points and centimetres and judges the text typed for them. The checks for
 * a new sheet add their ranges to IsPointsText, and the error texts are built from the labels, so
 * both show the same wording.
 */
#include "designer/surface/size_units.h"

#include <cmath>
#include <limits>

#include "platform/rtl/number_text.h"

namespace designer::surface {

namespace {
constexpr double PointsPerCmNumerator = 3300;
constexpr double PointsPerCmDenominator = 87;
} // namespace

std::string PointsToCmText(int points) {
  return rtl::FormatFloat("0.00", points * PointsPerCmDenominator / PointsPerCmNumerator);
}

int CmToPoints(double centimetres) {
  const double points = centimetres * PointsPerCmNumerator / PointsPerCmDenominator;
  // Casting a double outside int's range is undefined, so such values are clamped first. The
  // negated comparisons also catch NaN, which ends as the smallest int.
  if (!(points > std::numeric_limits<int>::min()) || !(points < std::numeric_limits<int>::max()))
    return points > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
  // nearbyint rounds halves to even under the default rounding mode.
  return static_cast<int>(std::nearbyint(points));
}

bool IsPointsText(std::string_view text, int *value) {
  std::string_view digits = text;
  // Only one minus is taken off: "-" alone, "--5" and "+5" are all refused.
  if (!digits.empty() && digits.front() == '-')
    digits.remove_prefix(1);
  if (digits.empty())
    return false;
  for (const char c : digits)
    if (c < '0' || c > '9')
      return false;
  // Digits alone may still be too large: "2147483648" passes the loop and is refused here. The
  // caller's value is written only on success.
  int read = 0;
  if (!rtl::TryStrToInt(text, read))
    return false;
  if (value)
    *value = read;
  return true;
}

bool IsCmText(std::string_view text, double *value) {
  double read = 0;
  if (!rtl::TryStrToFloat(text, read, rtl::TFloatSyntax::Plain))
    return false;
  if (value)
    *value = read;
  return true;
}

bool NewSheetCountAccepted(std::string_view text) {
  int count = 0;
  return IsPointsText(text, &count) && count >= 1 && count <= MaxNewSheetLines;
}

bool NewSheetSizeAccepted(std::string_view pointsText) {
  int points = 0;
  return IsPointsText(pointsText, &points) && points >= MinNewSheetSize;
}

std::string PointsLabel(const std::string &prompt) {
  return prompt + "(点数)";
}
std::string CmLabel(const std::string &prompt) {
  return prompt + "(厘米数)";
}
std::string PointsErrorText(const std::string &prompt) {
  return PointsLabel(prompt) + "必须为整数!";
}
std::string CmErrorText(const std::string &prompt) {
  return CmLabel(prompt) + "必须为数值!";
}

} // namespace designer::surface
