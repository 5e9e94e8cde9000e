/*
 * Checks which installed font families stand in for a Windows font name. The set of installed
 * families is passed in as a function, so the results do not depend on the machine running the
 * tests. Expected lists are in order of preference and end with the family that supplies Chinese
 * characters.
 */
#include "platform/gui/font_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Families = std::vector<std::string>;

// The returned function owns its set, so it may outlive the call. Its lookup is case-sensitive.
gui::FamilyInstalled Installed(std::set<std::string> families) {
  return [families = std::move(families)](std::string_view name) {
    return families.count(std::string(name)) != 0;
  };
}

// What a machine with only the project's own font packages has.
const gui::FamilyInstalled kNotoAndDejaVu = Installed(
    {"Noto Serif CJK SC", "Noto Sans CJK SC", "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"});

TEST(FontNames, WindowsNamesOnNotoAndDejaVu) {
  const Families song = {"Noto Serif CJK SC"};
  const struct {
    const char *name;
    Families families;
  } cases[] = {
      {"宋体", song},
      {"新宋体", song},
      {"仿宋_GB2312", song},
      {"隶书", song},
      {"SIMSUN", song},
      {"黑体", {"Noto Sans CJK SC"}},
      {"幼圆", {"Noto Sans CJK SC"}},
      {"楷体_GB2312", {"Noto Serif CJK SC"}},
      // Latin faces carry 宋体's stand-in for Chinese characters.
      {"Arial", {"DejaVu Sans", "Noto Serif CJK SC"}},
      {"arial", {"DejaVu Sans", "Noto Serif CJK SC"}},
      {"MS Sans Serif", {"DejaVu Sans", "Noto Serif CJK SC"}},
      {"Times New Roman", {"DejaVu Serif", "Noto Serif CJK SC"}},
      {"Courier New", {"DejaVu Sans Mono", "Noto Serif CJK SC"}},
      // The vertical form of a face is the face.
      {"@黑体", {"Noto Sans CJK SC"}},
      // An installed family is taken as it stands; anything else is 宋体.
      {"DejaVu Serif", {"DejaVu Serif", "Noto Serif CJK SC"}},
      {"Wingdings", song},
      {"", song},
      {"@", song},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gui::FontFamilies(c.name, kNotoAndDejaVu), c.families) << c.name;
}

TEST(FontNames, PrefersMetricCompatibleFacesAndNamesOneWhenNoneIsInstalled) {
  const auto withLiberation =
      Installed({"Liberation Sans", "DejaVu Sans", "AR PL UKai CN", "Noto Serif CJK SC"});
  // Both Latin candidates are installed, so both are listed, the metric-compatible one first.
  EXPECT_EQ(gui::FontFamilies("Arial", withLiberation),
            (Families{"Liberation Sans", "DejaVu Sans", "Noto Serif CJK SC"}));
  EXPECT_EQ(gui::FontFamilies("楷体_GB2312", withLiberation),
            (Families{"AR PL UKai CN", "Noto Serif CJK SC"}));

  // With nothing installed the list is still not empty: the first choice is named anyway, so Times
  // New Roman gives Liberation Serif, not the DejaVu Serif seen above.
  const auto nothing = Installed({});
  EXPECT_EQ(gui::FontFamilies("宋体", nothing), (Families{"Noto Serif CJK SC"}));
  EXPECT_EQ(gui::FontFamilies("Times New Roman", nothing),
            (Families{"Liberation Serif", "Noto Serif CJK SC"}));
}

} // namespace
