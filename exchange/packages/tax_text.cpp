/*
 * Sorts tax-report tasks into kinds by a few leading letters, and builds and reads the file names
 * those kinds use. Letters come from a task option or its title, KindCode packs them into a
 * number, and the branches compare that number. PackageFileName and the two readers must agree on
 * byte positions: two letters, the period without its century, then the unit code. A change to one
 * side needs the same change in the other.
 */
#include "exchange/packages/tax_text.h"

#include "common/text/text_routines.h"
#include "exchange/access/task_access.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace exchange::packages {

namespace {

// The first letter ends up in the highest byte: "DB" gives 68 * 256 + 66 = 17474.
constexpr std::uint32_t Code(const char *letters) {
  std::uint32_t code = 0;
  for (int i = 0; letters[i] && i < 4; ++i)
    code = code * 256 + static_cast<unsigned char>(letters[i]);
  return code;
}

// Characters from..to (1-based, inclusive) as far as the text reaches.
std::string Chars(const std::string &text, std::size_t from, std::size_t to) {
  // Substr throws when it starts beyond the end, so short text is caught here; an end beyond the
  // text is merely clipped.
  if (from > text.size())
    return std::string();
  return text.substr(from - 1, to - from + 1);
}

std::string BaseName(const std::string &fileName) {
  const std::size_t slash = fileName.rfind('\\');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

std::string KindLettersOfTitle(const std::string &title) {
  static const struct {
    common::TStringArray pieces;
    const char *letters;
  } kRules[] = {
      {{"电", "月报"}, "DB"}, {{"统", "月报"}, "KT"},           {{"五", "日", "报"}, "WB"},
      {{"旬", "报"}, "XB"},   {{"税", "户", "管"}, "HG"},       {{"统一", "发票", "结算"}, "JS"},
      {{"发票", "销"}, "FP"}, {{"普通", "发票", "管理"}, "PG"}, {{"重点", "税源"}, "ZS"}};
  // The first match wins: a title with "电", "统" and a later "月报" gives "DB", not "KT".
  for (const auto &rule : kRules)
    if (common::ContainsInOrder(title, rule.pieces))
      return rule.letters;
  return std::string();
}

std::string GetTaskTag(ITask &task) {
  const std::string tag = rtl::UpperCase(task.GetOption("TaskTag"));
  return tag.empty() ? KindLettersOfTitle(task.GetTaskTitle()) : tag;
}

std::uint32_t KindCode(const std::string &text) {
  const std::string name = rtl::UpperCase(BaseName(text));
  std::string letters;
  for (char c : name) {
    // The period's digits stop the scan, so "kt2403001.txt" and the bare tag "KT" give the same
    // code.
    if (c < 'A' || c > 'Z' || letters.size() == 4)
      break;
    letters += c;
  }
  return Code(letters.c_str());
}

std::uint32_t GetTaskTagCode(ITask &task) {
  return KindCode(GetTaskTag(task));
}

// Later blocks overwrite earlier ones: a statistics name beats an SDMS name, which beats the
// kind's own.
TPackageName PackageFileName(const TPackageNameFacts &facts) {
  TPackageName result;
  const std::string &k = facts.Letters;
  const std::string &p = facts.Period;
  const std::uint32_t kind = KindCode(k);
  if (facts.UnitCount == 1) {
    const std::string &c = facts.UnitCode;
    if (kind == Code("DB") || kind == Code("FP") || kind == Code("HG") || kind == Code("JS") ||
        kind == Code("KT")) {
      result.Name = k + Chars(p, 3, 6) + c + ".txt";
    } else if (kind == Code("PG")) {
      result.Name = k + Chars(p, 3, 4) + c + ".txt";
    } else if (kind == Code("WB") || kind == Code("XB")) {
      // Period "20240302" gives 2 and so the letter B; text that is no number counts as 1.
      int n = rtl::StrToIntDef(Chars(p, 7, 8), 1);
      if (kind == Code("WB") && n > 6)
        n = 6;
      result.Name = k + Chars(p, 3, 6) + static_cast<char>('A' + n - 1) + c + ".txt";
    } else if (!k.empty()) {
      result.Name = k + p + c + ".txt";
    }
  } else if (facts.UnitCount > 1 && k.compare(0, 2, "KT") == 0) {
    result.Name = "KT" + Chars(p, 3, 6) + facts.OwnCode + ".txt";
    result.Fixed = false;
  }
  if (facts.SdmsTask)
    result.Name = k + p + "(" + facts.OwnCode + ")" + facts.SdmsTypeTag + ".PAT";
  if (facts.StatisticsTask) {
    result.Name = k + p + "(" + (facts.UnitCount == 1 ? facts.UnitCode : facts.OwnCode) + ").txt";
    result.Fixed = true;
  }
  // Reached without letters, or with several units of a kind other than "KT".
  if (result.Name.empty()) {
    result.Name = facts.TaskName + p + "(" + facts.OwnCode + ").PAT";
    result.Fixed = false;
  }
  // Done last, so the "--" filler of a period like "202403--" is handled whichever branch put it
  // there.
  result.Name = common::ReplaceAllText(result.Name, "--", "");
  return result;
}

std::string BbqFromTaxFileName(const std::string &fileName) {
  const std::string n = BaseName(fileName);
  const std::uint32_t kind = KindCode(n);
  if (kind == Code("DB") || kind == Code("FP") || kind == Code("HG") || kind == Code("JS") ||
      kind == Code("KT"))
    return "20" + Chars(n, 3, 6) + "--";
  if (kind == Code("PG"))
    return "20" + Chars(n, 3, 4) + "----";
  if (kind == Code("WB") || kind == Code("XB")) {
    // "WB2403B..." gives "20240302"; a name under seven characters gets 0, which the range check
    // refuses.
    const char letter = n.size() >= 7 ? static_cast<char>(rtl::UpperCase(n.substr(6, 1))[0]) : 0;
    const char last = kind == Code("WB") ? 'F' : 'C';
    if (letter < 'A' || letter > last)
      return std::string();
    return "20" + Chars(n, 3, 6) + "0" + static_cast<char>('1' + (letter - 'A'));
  }
  return std::string();
}

std::string UserIdFromTaxFileName(const std::string &fileName, bool wholeTail) {
  const std::string n = BaseName(fileName);
  const std::uint32_t kind = KindCode(n);
  // Must come before the general "KT" case, which stops after seven characters.
  if (kind == Code("KT") && wholeTail)
    return Chars(n, 7, n.size());
  if (kind == Code("DB") || kind == Code("FP") || kind == Code("HG") || kind == Code("JS") ||
      kind == Code("KT"))
    return Chars(n, 7, 13);
  if (kind == Code("PG"))
    return Chars(n, 5, 11);
  if (kind == Code("WB") || kind == Code("XB"))
    return Chars(n, 8, 14);
  return std::string();
}

} // namespace exchange::packages
