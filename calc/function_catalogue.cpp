#include "calc/function_catalogue.h"

#include <algorithm>

#include "platform/text/gbk.h"

namespace calc {

const std::array<std::string_view, kFuncCount> FuncTexts = {
    "SUM N. N",
    "AVE N. N",
    "MAX N. N",
    "MIN N. N",
    "POWER NN N",
    "SQRT N N",
    "LOG NN N",
    "LN N N",
    "LEFT IC C",
    "RIGHT IC C",
    "MID IIC C",
    "FIND CC I",
    "SEARCH CC I",
    "TODAY @ D",
    "BLANK * L",
    "IF **L *",
    "SIN N N",
    "COS N N",
    "TAN N N",
    "ASIN N N",
    "SINH N N",
    "ASINH N N",
    "DEGREES N N",
    "RADIANS N N",
    "C II I",
    "EXP N N",
    "FACT I I",
    "INT N I",
    "EVEN N I",
    "ODD N I",
    "MOD II I",
    "PI @ N",
    "PRODUCT N. N",
    "RAND @ N",
    "SIGN N I",
    "ROUND IN N",
    "TRUNC IN N",
    "DATE III D",
    "STRTODATE C D",
    "DATETOSTR D C",
    "NOW @ C",
    "DAYS DD I",
    "YEAR D I",
    "MONTH D I",
    "DAY D I",
    "WEEKDAY D I",
    "DXDATE D C",
    "AVEIF CN. N",
    "SUMIF LNC N",
    "COUNTIF LC I",
    "STDEV N. N",
    "AVEDEV N. N",
    "VAR N. N",
    "DAVE ICCCC N",
    "DSUM ICCCC N",
    "DCOUNT ICCC I",
    "DMAX ICCCC N",
    "DMIN ICCCC N",
    "DSTDEV ICCCC N",
    "DVAR ICCCC N",
    "DPRODUCT ICCCC N",
    "DGETVAL ICCCC *",
    "CHAR I C",
    "CODE C I",
    "CLEAN C C",
    "TRIM C C",
    "STRCAT C. C",
    "LEN C I",
    "LOWER C C",
    "UPPER C C",
    "REPLACE IICC C",
    "SUBSTITUTE CCC C",
    "REPT IC C",
    "FORMAT NC C",
    "VALUE C N",
    "SAME CC L",
    "RMBDX N C",
    "AND L. L",
    "OR L. L",
    "SELF @ *",
    "PCELL CC C",
    "PAGES @ I",
    "JIDU D I",
    "CODESTR CC C",
    "UPID @ C",
    "USERID @ C",
    "USERNAME @ C",
    "ISHZ @ L",
    "IDC C L",
    "CODESTRN ICC C",
    "GETHJH C N",
    "ISFILLED C L",
    "PNODE @ L",
    "ABS N N",
    "ASNUM * N",
    "ASDATE * D",
    "ASBOOL * L",
    "ASINT * I",
    "L_ID I C",
    "SVAL @ C",
    "WILDMATCH CC L",
    "D2EX_CELL IIC C",
    "TASK_CELL CCCCC C",
    "CHECKTAG @ L",
    "UPIDEXIST @ L",
    "GENIDC IC C",
    "BBQ I C",
    "RANK ICN I",
    "TC CCC N",
    "T I C",
    "ID @ C",
    "NAME @ C",
    "STR I C",
    "JSY C L",
    "JDY C C",
    "HIS NN N",
    "HIS1 CN N",
    "PC IC N",
    "MT CC L",
    "NUMUPPER N C",
    "DATASET @ C",
    "LNAME @ C",
    "SCRIPTEXP *. C",
    "TXT CC M",
    "THISRPT @ C",
    "LOGININF I C",
    "ISHJ @ L",
    "ASSTR * C",
    "IN CC L",
    "WOFM D I",
    "RANGE NNN N",
    "ISUPID C L",
    "GETXJ C N",
    "MAXIF LNC N",
    "LEIJI IC N",
    "PMI C I",
    "PMN C N",
    "PMC C C",
    "PMD C D",
    "PML C L",
    "STRCOUNT CC I",
    "ISPLANARXJ @ L",
    "PLANAR CC* N",
    "SUMCHILD CCC N",
    "CODEISPARENT LCCC L",
    "CODEISCHILD LCCC L",
    "PDY C C",
    "IDCARD C C",
    "CUSTOMPV CCC C",
    "UINF C C",
    "VFIELD C C",
    "IDCHECK CC C",
    "W *.C C",
    "OD C* C",
};

TCatalogueEntry SplitCatalogueText(std::string_view text, int index) {
  TCatalogueEntry e;
  e.Index = index;
  std::size_t first = text.find(' ');
  e.Name = text.substr(0, first);
  if (first == std::string_view::npos)
    return e;
  std::size_t second = text.find(' ', first + 1);
  e.ArgTypes = text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                       : second - first - 1);
  if (second != std::string_view::npos && second + 1 < text.size())
    e.ResultType = text[second + 1];
  return e;
}

TCatalogueEntry FindCatalogueFunction(std::span<const std::string_view> catalogue,
                                      std::string_view name) {
  if (name.empty())
    return {};
  std::string key = gbk::UpperCase(name) + ' ';
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].starts_with(key))
      return SplitCatalogueText(catalogue[i], int(i));
  }
  return {};
}

TfuncParams TFuncinfos::ParseParams(std::string_view argTypes) {
  TfuncParams params;
  if (argTypes == "@")
    return params;
  for (char c : argTypes)
    params.push_back(c == '.' ? TfuncParam{'*', true} : TfuncParam{c, false});
  return params;
}

TFuncinfos::TFuncinfos() {
  for (int i = 0; i < kFuncCount; ++i) {
    TCatalogueEntry e = SplitCatalogueText(FuncTexts[std::size_t(i)], i);
    auto info = std::make_unique<TFuncinfo>();
    info->Id = i;
    info->Name = std::string(e.Name);
    info->ArgTypes = std::string(e.ArgTypes);
    info->ResultType = e.ResultType;
    info->Params = ParseParams(e.ArgTypes);
    byName_.push_back(info.get());
    byNumber_.push_back(std::move(info));
  }
  std::sort(byName_.begin(), byName_.end(),
            [](const TFuncinfo *a, const TFuncinfo *b) { return a->Name < b->Name; });
}

const TFuncinfo *TFuncinfos::ByNumber(int number) const {
  if (number < 0 || number >= int(byNumber_.size()))
    return nullptr;
  return byNumber_[std::size_t(number)].get();
}

const TFuncinfo *TFuncinfos::ByName(std::string_view name) const {
  std::string key = gbk::UpperCase(name);
  auto it = std::lower_bound(byName_.begin(), byName_.end(), key,
                             [](const TFuncinfo *f, const std::string &k) { return f->Name < k; });
  return (it != byName_.end() && (*it)->Name == key) ? *it : nullptr;
}

const TFuncinfos &GetFuncinfos() {
  static const TFuncinfos infos;
  return infos;
}

} // namespace calc
