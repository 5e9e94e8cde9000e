// The texts a cell-picking copy of the design program and its caller
// exchange over the local channel (platform/win/local_channel.h, kind
// "brannick"), and the caller's side of the hand-shake.
//
// The caller starts the picker with the arguments of PickerArguments: task
// folder, "xxb", the caller's process id, "true", "selecttaskcell" and a
// token of this run. The picker sends to "brannick.<caller id>" pair texts
// each ending with ";token=<token>": "Readytoselect=true;myhandle=<picker
// id>" once it is ready, "cmd=selectcell;param=R01->C5" per pick (a block
// as "R01->C5:C6:..."), "cmd=close;param=" when it closes. The caller
// sends "close" to "brannick.<picker id>" to end it. A text without this
// run's token, or before the ready text, is ignored: no other window can
// become the peer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace designer::common {

inline constexpr const char *PickReadyKey = "Readytoselect";
inline constexpr const char *PickHandleKey = "myhandle";
inline constexpr const char *PickTokenKey = "token";
inline constexpr const char *PickSelectCommand = "selectcell";
inline constexpr const char *PickCloseCommand = "close";
inline constexpr const char *PickerSheetArgument = "xxb";
inline constexpr const char *PickerModeArgument = "selecttaskcell";

// A token no other run shares (hex of random bits).
std::string NewPickToken();
std::vector<std::string> PickerArguments(const std::string &taskFolder, long long callerProcess,
                                         const std::string &token);

// The picker's texts.
std::string PickReadyText(long long pickerProcess, std::string_view token);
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
