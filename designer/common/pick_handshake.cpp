#include "designer/common/pick_handshake.h"

#include <cstdio>
#include <random>

#include "designer/common/pair_texts.h"

namespace designer::common {

std::string NewPickToken() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    token += part;
  }
  return token;
}

std::vector<std::string> PickerArguments(const std::string &taskFolder, long long callerProcess,
                                         const std::string &token) {
  return {taskFolder, PickerSheetArgument, std::to_string(callerProcess),
          "true",     PickerModeArgument,  token};
}

std::string PickReadyText(long long pickerProcess, std::string_view token) {
  std::string text;
  SetPairItem(text, PickReadyKey, "true");
  SetPairItem(text, PickHandleKey, std::to_string(pickerProcess));
  SetPairItem(text, PickTokenKey, token);
  return text;
}

std::string PickSelectText(std::string_view picked, std::string_view token) {
  std::string text;
  SetPairItem(text, "cmd", PickSelectCommand);
  SetPairItem(text, "param", picked);
  SetPairItem(text, PickTokenKey, token);
  return text;
}

std::string PickCloseText(std::string_view token) {
  std::string text = "cmd=close;param=";
  SetPairItem(text, PickTokenKey, token);
  return text;
}

TPickEvent TPickHandshake::Take(std::string_view text) {
  if (token_.empty() || GetPairItem(text, PickTokenKey) != token_)
    return {};
  if (!connected_) {
    const long long handle = GetPairItemInt(text, PickHandleKey, 0);
    if (GetPairItem(text, PickReadyKey) != "true" || handle <= 0)
      return {};
    connected_ = true;
    picker_ = handle;
    return {TPickEvent::Connected, {}};
  }
  const std::string command = GetPairItem(text, "cmd");
  if (command == PickCloseCommand) {
    connected_ = false;
    return {TPickEvent::Closed, {}};
  }
  if (command == PickSelectCommand)
    return {TPickEvent::Picked, GetPairItem(text, "param")};
  return {};
}

void TPickHandshake::Reset(std::string token) {
  token_ = std::move(token);
  connected_ = false;
  picker_ = 0;
}

} // namespace designer::common
