/*
 * Turns a Windows font name into an ordered list of font families to try. The name is looked up in
 * a table that gives its look, and the look gives the candidate families, which the caller's
 * installed test filters. A name outside the table is kept if it is installed and otherwise
 * treated as Song. Lists for other than Chinese looks end with Song families, so Chinese text
 * still has a font to fall back on.
 */
#include "platform/gui/font_names.h"

#include <array>

#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

namespace gui {

namespace {

// A new look needs its own case in StandIns, because AddStandIns takes the front of that list and
// so relies on it not being empty.
enum class Face { Song, Hei, Kai, Sans, Narrow, Serif, Mono };

struct KnownName {
  const char *name; // GBK
  Face face;
};

// Windows names by look, in Chinese and in their English forms.
constexpr std::array kKnownNames = {
    KnownName{"宋体", Face::Song},
    KnownName{"新宋体", Face::Song},
    KnownName{"宋体-方正超大字符集", Face::Song},
    KnownName{"仿宋", Face::Song},
    KnownName{"仿宋_GB2312", Face::Song},
    KnownName{"隶书", Face::Song},
    KnownName{"华文宋体", Face::Song},
    KnownName{"华文中宋", Face::Song},
    KnownName{"华文仿宋", Face::Song},
    KnownName{"SimSun", Face::Song},
    KnownName{"NSimSun", Face::Song},
    KnownName{"FangSong", Face::Song},
    KnownName{"FangSong_GB2312", Face::Song},
    KnownName{"LiSu", Face::Song},
    KnownName{"黑体", Face::Hei},
    KnownName{"幼圆", Face::Hei},
    KnownName{"微软雅黑", Face::Hei},
    KnownName{"华文细黑", Face::Hei},
    KnownName{"华文黑体", Face::Hei},
    KnownName{"SimHei", Face::Hei},
    KnownName{"YouYuan", Face::Hei},
    KnownName{"Microsoft YaHei", Face::Hei},
    KnownName{"楷体", Face::Kai},
    KnownName{"楷体_GB2312", Face::Kai},
    KnownName{"华文楷体", Face::Kai},
    KnownName{"KaiTi", Face::Kai},
    KnownName{"KaiTi_GB2312", Face::Kai},
    KnownName{"Arial", Face::Sans},
    KnownName{"MS Sans Serif", Face::Sans},
    KnownName{"Microsoft Sans Serif", Face::Sans},
    KnownName{"MS Shell Dlg", Face::Sans},
    KnownName{"MS Shell Dlg 2", Face::Sans},
    KnownName{"System", Face::Sans},
    KnownName{"Tahoma", Face::Sans},
    KnownName{"Verdana", Face::Sans},
    KnownName{"Segoe UI", Face::Sans},
    KnownName{"Helvetica", Face::Sans},
    KnownName{"Arial Narrow", Face::Narrow},
    KnownName{"Times New Roman", Face::Serif},
    KnownName{"Times", Face::Serif},
    KnownName{"MS Serif", Face::Serif},
    KnownName{"Georgia", Face::Serif},
    KnownName{"Courier New", Face::Mono},
    KnownName{"Courier", Face::Mono},
    KnownName{"Fixedsys", Face::Mono},
    KnownName{"Terminal", Face::Mono},
    KnownName{"Lucida Console", Face::Mono},
    KnownName{"Consolas", Face::Mono},
};

// Installed families by look, best first (UTF-8). Noto CJK is what the
// project installs; the Latin faces take the metric-compatible Liberation
// fonts where present.
std::vector<std::string_view> StandIns(Face face) {
  switch (face) {
  case Face::Song:
    return {"Noto Serif CJK SC", "Source Han Serif SC", "AR PL UMing CN"};
  case Face::Hei:
    return {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Zen Hei"};
  case Face::Kai:
    return {"AR PL UKai CN", "Noto Serif CJK SC"};
  case Face::Sans:
    return {"Liberation Sans", "Arimo", "DejaVu Sans"};
  case Face::Narrow:
    return {"Liberation Sans Narrow", "Liberation Sans", "Arimo", "DejaVu Sans"};
  case Face::Serif:
    return {"Liberation Serif", "Tinos", "DejaVu Serif"};
  case Face::Mono:
    return {"Liberation Mono", "Cousine", "DejaVu Sans Mono"};
  }
  return {};
}

bool IsChinese(Face face) {
  return face == Face::Song || face == Face::Hei || face == Face::Kai;
}

// Windows puts '@' before the name of a font's vertical variant; "@SimSun" is looked up as
// "SimSun".
std::string_view Bare(std::string_view name) {
  if (!name.empty() && name.front() == '@')
    name.remove_prefix(1);
  return name;
}

// The result points into the constant table, so it stays valid; nullptr means the name is not
// listed. ASCII case does not matter.
const KnownName *Find(std::string_view windowsName) {
  const std::string_view name = Bare(windowsName);
  for (const KnownName &known : kKnownNames)
    if (gbk::SameText(name, known.name))
      return &known;
  return nullptr;
}

void AddStandIns(Face face, const FamilyInstalled &installed, std::vector<std::string> &out) {
  const std::vector<std::string_view> candidates = StandIns(face);
  bool any = false;
  for (std::string_view family : candidates)
    if (installed(family)) {
      out.emplace_back(family);
      any = true;
    }
  // With no candidate installed the first is named anyway, so each call adds at least one family.
  if (!any)
    out.emplace_back(candidates.front());
}

} // namespace

// With only DejaVu Sans and Noto Serif CJK SC installed, "Arial" gives those two in that order.
std::vector<std::string> FontFamilies(std::string_view windowsName,
                                      const FamilyInstalled &installed) {
  std::vector<std::string> families;
  const KnownName *known = Find(windowsName);
  if (known) {
    AddStandIns(known->face, installed, families);
    if (IsChinese(known->face))
      return families;
  } else {
    // The table is matched in GBK, but the installed test and the result use UTF-8.
    const std::string asIs = gbk::ToUtf8(Bare(windowsName));
    // An empty name, or a lone "@", goes to Song without asking the installed test.
    if (asIs.empty() || !installed(asIs)) {
      AddStandIns(Face::Song, installed, families);
      return families;
    }
    families.push_back(asIs);
  }
  AddStandIns(Face::Song, installed, families);
  return families;
}

} // namespace gui
