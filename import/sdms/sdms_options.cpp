/*
 * Converts industry codes, keeps the import options in an INI file, and groups chosen file names
 * into periods, units and main/detail pairs. Convert calls Parse when the mapping lines differ
 * from those last parsed, then looks the code up in the sorted result, so LoadFromFile can simply
 * replace the lines. CollectSdmsFiles does not use the options and leaves the decoding of a name
 * to ParseSdmsFileName.
 */
#include "import/sdms/sdms_options.h"

#include <algorithm>

#include "platform/fs/atomic_file.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text_case.h"

namespace import {

namespace {

constexpr const char *kHydmSection = "行业代码";
constexpr const char *kUnitCodeSection = "单位代码";
constexpr const char *kUpperCodeSection = "上级代码";
constexpr const char *kDataSection = "数据目录";

// Section letters of the industry codes by their first two digits.
char HydmSectionLetter(int division) {
  // A span starts just after the previous one's last division, so the order of the table matters.
  // Division 16 is past 12 and within 43, which gives 'C'; 12 has letter 0, meaning no letter.
  struct Span {
    int last;
    char letter;
  };
  static constexpr Span spans[] = {{5, 'A'},  {11, 'B'}, {12, 0},   {43, 'C'}, {46, 'D'}, {50, 'E'},
                                   {59, 'F'}, {62, 'G'}, {65, 'H'}, {67, 'I'}, {71, 'J'}, {72, 'K'},
                                   {74, 'L'}, {78, 'M'}, {81, 'N'}, {83, 'O'}, {84, 'P'}, {87, 'Q'},
                                   {92, 'R'}, {97, 'S'}, {98, 'T'}};
  if (division < 1)
    return 0;
  for (const Span &span : spans)
    if (division <= span.last)
      return span.letter;
  return 0;
}

std::vector<std::string> SplitHydmLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further ';' the piece runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string line = rtl::Trim(std::string_view(text).substr(start, end - start));
    if (!line.empty())
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

} // namespace

void THYDMOption::Parse() {
  items_.clear();
  for (const std::string &line : Lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    THYDMItem item{rtl::UpperCase(rtl::Trim(std::string_view(line).substr(0, eq))),
                   rtl::Trim(std::string_view(line).substr(eq + 1))};
    if (item.Key.empty())
      continue;
    // The lower bound is both the place of an equal key and the insertion point that keeps items_
    // sorted for Convert's binary search.
    const auto at =
        std::lower_bound(items_.begin(), items_.end(), item.Key,
                         [](const THYDMItem &a, const std::string &key) { return a.Key < key; });
    // A later line for a key replaces the earlier one.
    if (at != items_.end() && at->Key == item.Key)
      at->Value = item.Value;
    else
      items_.insert(at, std::move(item));
  }
  // Keys "16" and "17" give 2; "16" and "1712" give -1, which sends Convert to the linear search.
  keyLength_ = items_.empty() ? -1 : static_cast<int>(items_.front().Key.size());
  for (const THYDMItem &item : items_)
    if (static_cast<int>(item.Key.size()) != keyLength_)
      keyLength_ = -1;
  parsedLines_ = Lines;
  parsed_ = true;
}

std::string THYDMOption::Convert(const std::string &code) {
  if (!NeedTrans)
    return code;
  // Lines is public and may change at any time, so it is compared with the copy taken by the last
  // Parse.
  if (!parsed_ || parsedLines_ != Lines)
    Parse();
  if (items_.empty()) {
    // Without mappings, a code that is not exactly four digits passes through unchanged, and so
    // does one whose division has no letter, such as "1210".
    if (code.size() != 4 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return code;
    const char letter = HydmSectionLetter((code[0] - '0') * 10 + (code[1] - '0'));
    return letter ? letter + code : code;
  }
  const std::string upper = rtl::UpperCase(code);
  const THYDMItem *found = nullptr;
  // With keys of one length a single prefix can match, so a binary search is enough: "16=A16"
  // turns "1610" into "A16" + "10".
  if (keyLength_ > 0) {
    if (upper.size() >= static_cast<std::size_t>(keyLength_)) {
      const std::string key = upper.substr(0, static_cast<std::size_t>(keyLength_));
      const auto at =
          std::lower_bound(items_.begin(), items_.end(), key,
                           [](const THYDMItem &a, const std::string &k) { return a.Key < k; });
      if (at != items_.end() && at->Key == key)
        found = &*at;
    }
  } else
    for (const THYDMItem &item : items_)
      if (upper.compare(0, item.Key.size(), item.Key) == 0) {
        // The first match in key order wins, so "16" is taken before "1610" when both are mapped.
        found = &item;
        break;
      }
  // The tail is cut from code, not from upper, so it keeps its letter case.
  return found ? found->Value + code.substr(found->Key.size()) : code;
}

void TSdMsOption::LoadFromFile(const std::string &fileName) {
  rtl::TIniFile ini(fileName);
  Hydm.NeedTrans = ini.ReadBool(kHydmSection, "needtrans", Hydm.NeedTrans);
  Hydm.Cell = ini.ReadString(kHydmSection, "cell", Hydm.Cell);
  // A key that is present but empty clears the mapping, while a missing key leaves the lines
  // alone.
  if (ini.ValueExists(kHydmSection, "HYDMS"))
    Hydm.Lines = SplitHydmLines(ini.ReadString(kHydmSection, "HYDMS", ""));
  UnitCodeNeedTrans = ini.ReadBool(kUnitCodeSection, "needtrans", UnitCodeNeedTrans);
  UnitCodeExp = ini.ReadString(kUnitCodeSection, "exp", UnitCodeExp);
  GenByFile = ini.ReadBool(kUpperCodeSection, "GenByFile", GenByFile);
  UpperCodeExp = ini.ReadString(kUpperCodeSection, "exp", UpperCodeExp);
  SumCode = ini.ReadString(kUpperCodeSection, "sumcode", SumCode);
  SumToTop = ini.ReadBool(kUpperCodeSection, "SumToTop", SumToTop);
  DataPath = ini.ReadString(kDataSection, "path", DataPath);
}

void TSdMsOption::SaveToFile(const std::string &fileName) const {
  std::string lines;
  // Joined with ';', the separator SplitHydmLines cuts at on loading.
  for (const std::string &line : Hydm.Lines)
    lines += (lines.empty() ? "" : ";") + line;
  const auto flag = [](bool value) { return value ? "1" : "0"; };
  const std::string text =
      std::string("[") + kHydmSection + "]\r\nneedtrans=" + flag(Hydm.NeedTrans) +
      "\r\ncell=" + Hydm.Cell + "\r\nHYDMS=" + lines + "\r\n[" + kUnitCodeSection +
      "]\r\nneedtrans=" + flag(UnitCodeNeedTrans) + "\r\nexp=" + UnitCodeExp + "\r\n[" +
      kUpperCodeSection + "]\r\nGenByFile=" + flag(GenByFile) + "\r\nexp=" + UpperCodeExp +
      "\r\nsumcode=" + SumCode + "\r\nSumToTop=" + flag(SumToTop) + "\r\n[" + kDataSection +
      "]\r\npath=" + DataPath + "\r\n";
  fs::ReplaceFile(fileName, text);
}

std::vector<TSdmsPeriodFiles> CollectSdmsFiles(const std::vector<std::string> &fileNames,
                                               TSdmsPeriodKind kind) {
  std::vector<TSdmsPeriodFiles> periods;
  for (const std::string &name : fileNames) {
    TSDMSFileinfo info;
    if (!ParseSdmsFileName(name, kind, info))
      continue;
    auto period = std::find_if(periods.begin(), periods.end(), [&](const TSdmsPeriodFiles &p) {
      return rtl::SameText(p.Period, info.Period);
    });
    if (period == periods.end())
      period = periods.insert(periods.end(), {info.Period, {}});
    auto unit =
        std::find_if(period->Units.begin(), period->Units.end(), [&](const TSdmsUnitFiles &u) {
          return rtl::SameText(u.UnitCode, info.UnitCode);
        });
    if (unit == period->Units.end())
      unit = period->Units.insert(period->Units.end(), {info.UnitCode, {}});
    // Office 0, a name without a letter, counts as an office of its own.
    auto pair = std::find_if(unit->Pairs.begin(), unit->Pairs.end(),
                             [&](const TSdMsFile &f) { return f.Office == info.Office; });
    if (pair == unit->Pairs.end()) {
      std::string code = info.UnitCode;
      // "1234" becomes "123400"; a longer code is not cut.
      if (code.size() < 6)
        code.resize(6, '0');
      pair = unit->Pairs.insert(unit->Pairs.end(), {code, info.Office, info.Period, "", ""});
    }
    // The slot still being empty is what shows that no earlier name took this place; a second one
    // stops the whole grouping.
    std::string &slot = info.IsDetail ? pair->DetailFile : pair->MainFile;
    if (!slot.empty())
      throw rtl::Exception("SDMS文件" + slot + "与" + name +
                           "是同一单位同一期间的同一种文件,请只选其一");
    slot = name;
  }
  return periods;
}

} // namespace import
