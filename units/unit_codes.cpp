/*
 * Checks 18-character credit codes and 9-character organisation codes, and cuts area, province and
 * organisation parts out of unit codes. The cutting functions first ask IsUscc, which wants both
 * check characters right, and treat whatever fails as a plain code that begins with its area. The
 * province-level test builds on the area part, and the completion function puts a caller-supplied
 * answer into the right place of a code.
 */
#include "units/codes/unit_codes.h"

#include <algorithm>
#include <array>

#include "platform/rtl/text_case.h"

namespace units {

namespace unit_codes_detail {

constexpr std::string_view UsccAlphabet = "0123456789ABCDEFGHJKLMNPQRTUWXY";
constexpr std::array<int, 17> UsccWeights = {1,  3,  9,  27, 19, 26, 16, 17, 20,
                                             29, 25, 13, 8,  24, 10, 30, 28};
constexpr std::array<int, 8> OrgCodeWeights = {3, 7, 9, 10, 5, 8, 4, 2};

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The credit code's check character of its first 17 characters; 0 when
// one of them is outside the alphabet.
char UsccCheckChar(std::string_view code) {
  int sum = 0;
  for (std::size_t i = 0; i < UsccWeights.size(); ++i) {
    // The alphabet has no I, O, S, V or Z, so a code with one of these has no check character.
    const std::size_t value = UsccAlphabet.find(UpperAscii(code[i]));
    if (value == std::string_view::npos)
      return 0;
    sum += static_cast<int>(value) * UsccWeights[i];
  }
  // The outer modulo turns 31 into 0 when the sum divides evenly; 31 would lie past the alphabet's
  // end.
  const int check = (31 - sum % 31) % 31;
  return UsccAlphabet[static_cast<std::size_t>(check)];
}

} // namespace unit_codes_detail

using namespace unit_codes_detail;

bool tUserIdFunc::UsccCheckCharOk(std::string_view code) {
  if (code.size() != UsccLength)
    return false;
  const char check = UsccCheckChar(code);
  // Compared as it stands: lower case passes in the first 17 characters, but not here.
  return check != 0 && code[17] == check;
}

bool tUserIdFunc::IsUscc(std::string_view code) {
  if (code.size() != UsccLength)
    return false;
  const char orgCheck = OrgCodeCheckChar(code.substr(8, 8));
  return orgCheck != ' ' && code[16] == orgCheck && UsccCheckCharOk(code);
}

std::string tUserIdFunc::AreaCodeOf(std::string_view code) {
  return std::string(IsUscc(code) ? code.substr(2, 6) : code);
}

std::string tUserIdFunc::ProvinceCodeOf(std::string_view code) {
  return std::string(IsUscc(code) ? code.substr(2, 2) : code.substr(0, 2));
}

std::string tUserIdFunc::OrgCodeOf(std::string_view code) {
  if (IsUscc(code))
    return std::string(code.substr(8, 9));
  // The length test comes first because substr throws when it starts past the end.
  return code.size() > 6 ? std::string(code.substr(6)) : std::string();
}

int OrgCodeCharValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  return c == '#' ? 36 : -1;
}

char OrgCodeCheckChar(std::string_view body) {
  if (body.size() != OrgCodeWeights.size())
    return ' ';
  int sum = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const int value = OrgCodeCharValue(body[i]);
    if (value < 0)
      return ' ';
    sum += value * OrgCodeWeights[i];
  }
  // Runs from 1 to 11. Body "00000001" sums to 2 and gives '9'; "00000006" sums to 12 and gives
  // 'X'.
  const int c = 11 - sum % 11;
  if (c == 10)
    return 'X';
  return c == 11 ? '0' : static_cast<char>('0' + c);
}

bool IsSeparateCityCode(std::string_view areaCode) {
  if (areaCode.size() != 6 || areaCode.substr(4) != "00")
    return false;
  return std::any_of(std::begin(SeparateCities), std::end(SeparateCities),
                     [&](const TCityinfor &city) { return areaCode.substr(0, 4) == city.Prefix; });
}

bool IsProvinceLevelOrgan(std::string_view unitCode) {
  const std::string area = tUserIdFunc::AreaCodeOf(unitCode);
  // A plain code longer than six characters comes back whole from AreaCodeOf and so fails here.
  if (area.size() != 6 || area == "000000")
    return false;
  return area.substr(2) == "0000" || IsSeparateCityCode(area);
}

std::string CompleteByCheckChar(const std::string &code, bool credit, bool survey,
                                const std::function<std::string(const std::string &)> &ask) {
  if (!credit && !survey) {
    const std::string whole = ask(code);
    return rtl::Trim(whole).empty() ? code : whole;
  }
  // The nine characters asked about start at 8 in a credit code and at 6 otherwise; credit wins
  // when both flags are set.
  const std::size_t head = credit ? 8 : 6;
  const std::size_t tail = head + 9;
  const std::string body = code.size() > head ? code.substr(head, 9) : std::string();
  const std::string result = ask(body);
  if (rtl::Trim(result).empty())
    return code;
  // A code shorter than the head is filled with zeros, so credit code "12" becomes "12000000" plus
  // the answer.
  std::string text = code;
  if (text.size() < head)
    text.append(head - text.size(), '0');
  return text.substr(0, head) + result + (text.size() > tail ? text.substr(tail) : std::string());
}

} // namespace units
