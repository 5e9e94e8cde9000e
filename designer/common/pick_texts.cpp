/*
 * Builds and checks the short texts by which a caller and a picker recognise each other during one
 * pick. The caller makes a token and passes it as the last start argument; from then on one helper
 * appends it to the picker's texts, and the checks compare it on arrival.
 */
#include "designer/common/pick_texts.h"

#include "designer/common/pair_texts.h"

#include <random>

namespace designer::common {

namespace {
void AddToken(std::string &text, const std::string &token) {
  if (!token.empty())
    SetPairItem(text, PickTokenItem, token);
}
} // namespace

std::string NewPickToken() {
  std::random_device source;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  // Each digit takes the low four bits of one draw, so 32 digits carry 128 bits.
  for (int i = 0; i < 32; ++i)
    token += digits[source() & 15];
  return token;
}

std::vector<std::string> PickerArguments(const std::string &taskFolder, long long callerPid,
                                         const std::string &token) {
  return {taskFolder, "xxb", std::to_string(callerPid), "true", PickModeWord, token};
}

std::string PickReadyText(long long pickerPid, const std::string &token) {
  std::string text;
  SetPairItem(text, "Readytoselect", "true");
  SetPairItem(text, "myhandle", std::to_string(pickerPid));
  AddToken(text, token);
  return text;
}

std::string PickCommandText(std::string_view cmd, std::string_view param,
                            const std::string &token) {
  std::string text;
  SetPairItem(text, "cmd", cmd);
  SetPairItem(text, "param", param);
  AddToken(text, token);
  return text;
}

std::string PickCloseRequest(const std::string &token) {
  // Token "ab" gives "close;token=ab"; the check below compares the whole text, so an added item
  // or another order is refused.
  return token.empty() ? std::string("close") : "close;" + std::string(PickTokenItem) + "=" + token;
}

bool IsPickCloseRequest(std::string_view text, const std::string &token) {
  return text == PickCloseRequest(token);
}

bool CarriesPickToken(std::string_view text, const std::string &token) {
  return token.empty() || GetPairItem(text, PickTokenItem) == token;
}

} // namespace designer::common
