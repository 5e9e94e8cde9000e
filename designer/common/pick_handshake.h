// The texts a cell-picking copy of the design program and its caller
// exchange over the local channel (platform/win/local_channel.h, kind
// "brannick"), and the caller's side of the hand-shake.
//
// The texts themselves, the token and the picker's arguments are
// pick_texts.h's: the picker sends to "brannick.<caller id>" its ready
// text once, "cmd=selectcell;param=R01->C5" per pick (a block as
// "R01->C5:C6:..."), "cmd=close;param=" when it closes, each with this
// run's token; the caller sends PickCloseRequest to "brannick.<picker id>"
// to end it. A text without the token, or before the ready text, is
// ignored: no other window can become the peer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "designer/common/pick_texts.h"

namespace designer::common {

inline constexpr const char *PickReadyKey = "Readytoselect";
inline constexpr const char *PickHandleKey = "myhandle";
inline constexpr const char *PickTokenKey = "token";
inline constexpr const char *PickSelectCommand = "selectcell";
inline constexpr const char *PickCloseCommand = "close";
inline constexpr const char *PickerSheetArgument = "xxb";
inline constexpr const char *PickerModeArgument = "selecttaskcell";

// The picker's texts of a pick and of its close.
std::string PickSelectText(std::string_view picked, std::string_view token);
std::string PickCloseText(std::string_view token);

struct TPickEvent {
  enum TKind { Ignored, Connected, Picked, Closed } Kind = Ignored;
  std::string Param; // the picked text
};

class TPickHandshake {
public:
  explicit TPickHandshake(std::string token = std::string()) : token_(std::move(token)) {}
  TPickEvent Take(std::string_view text);
  bool Connected() const { return connected_; }
  long long PickerProcess() const { return picker_; }
  const std::string &Token() const { return token_; }
  // Back to waiting for a ready text (a new token for a new picker).
  void Reset(std::string token);

private:
  std::string token_;
  bool connected_ = false;
  long long picker_ = 0;
};

} // namespace designer::common
