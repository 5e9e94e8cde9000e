// Unit codes: the unified social credit code (18 characters: registering
// department, organisation kind, the area code of the registering
// authority, the organisation code with its own check character, and the
// code's check character), the national organisation code (8 body
// characters and a check character), and the tax-organ level a code's area
// code tells. No code makes these fail: an odd character answers false or
// a blank check character.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace units {

// A segment of a structured code, as the segmented code editors show it.
struct tCodeStruct {
  const char *CodeGroup; // nullptr: none
  int Length;
  const char *Caption;
};

inline constexpr tCodeStruct UsccSegments[] = {{nullptr, 1, "登记管理部门代码"},
                                               {nullptr, 1, "机构类别代码"},
                                               {"行政区划", 6, "登记管理机关行政区划码"},
                                               {nullptr, 9, "主体标识码"},
                                               {nullptr, 1, "校验码"}};

struct TCityinfor {
  const char *Prefix;
  const char *Name;
};

// Cities listed separately from their provinces.
inline constexpr TCityinfor SeparateCities[] = {
    {"2102", "大连市"}, {"3702", "青岛"}, {"3302", "宁波"}, {"3502", "厦门"}, {"4403", "深圳"}};

inline constexpr int UsccLength = 18;

class tUserIdFunc {
public:
  // 18 characters, the first 17 of the credit-code alphabet (any case),
  // the 18th exactly the check character they give.
  static bool UsccCheckCharOk(std::string_view code);
  // UsccCheckCharOk, and characters 9-17 are an organisation code with
  // its right check character.
  static bool IsUscc(std::string_view code);
  // Characters 3-8 of a credit code, else the code itself.
  static std::string AreaCodeOf(std::string_view code);
  // Characters 3-4 of a credit code, else 1-2.
  static std::string ProvinceCodeOf(std::string_view code);
  // Characters 9-17 of a credit code, else from the 7th on.
  static std::string OrgCodeOf(std::string_view code);
};

// The value of an organisation-code character: 0-9, letters 10-35 in
// either case, "#" 36; -1 for any other.
int OrgCodeCharValue(char c);
// The check character of an 8-character body: "0"-"9" or "X"; a blank
// for another length or a character without a value.
char OrgCodeCheckChar(std::string_view body);

// Six characters ending in "00" that begin with a separate city's prefix.
bool IsSeparateCityCode(std::string_view areaCode);
// The code's area code is a province's ("xx0000", not six zeros) or a
// separate city's.
bool IsProvinceLevelOrgan(std::string_view unitCode);

// A code completed by the check-character dialog (`ask` takes a body and
// gives the 9-character organisation code, or blank to leave the code): a
// credit code's characters 9-17 (the text padded with "0" to 8 first), a
// survey task's characters 7-15 (padded to 6), else the whole code.
std::string CompleteByCheckChar(const std::string &code, bool credit, bool survey,
                                const std::function<std::string(const std::string &)> &ask);

} // namespace units
