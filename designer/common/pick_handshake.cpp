/*
 * Builds the picker's texts and runs the caller's side as a small state machine: Take accepts a
 * ready text first, then picks until a close.
 */
#include "designer/common/pick_handshake.h"

#include "designer/common/pair_texts.h"

namespace designer::common {

std::string PickSelectText(std::string_view picked, std::string_view token) {
  return PickCommandText(PickSelectCommand, picked, std::string(token));
}

std::string PickCloseText(std::string_view token) {
  return PickCommandText(PickCloseCommand, "", std::string(token));
}

TPickEvent TPickHandshake::Take(std::string_view text) {
  // A missing token item reads as empty, so without the first test an empty token would match
  // texts that carry none.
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
    // Token and picker number stay until Reset, so another ready text with this token connects
    // again.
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
