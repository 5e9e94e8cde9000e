// The texts of the cell-picking hand-shake between a formula dialog (the
// caller) and a copy of the design program started to pick cells in
// another task (the picker), both sides' in one place. They travel over
// the local channel (platform/win/local_channel.h, kind "brannick") as
// parameter texts (pair_texts.h).
//
// The caller starts the picker as
//   Brannick "<task folder>" xxb <caller pid> true selecttaskcell <token>
// The token, fresh for each run, stands in every text the picker sends
// and in the close request the caller sends; each side ignores a text
// without it, so no other program of the user can feed or end a pick.
// A picker started without a token speaks the bare texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace designer::common {

inline constexpr const char *PickModeWord = "selecttaskcell";
inline constexpr const char *PickTokenItem = "token";

// A new token: 32 hexadecimal digits from the system's random source.
std::string NewPickToken();
// The arguments after the program's name.
std::vector<std::string> PickerArguments(const std::string &taskFolder, long long callerPid,
                                         const std::string &token);

// "Readytoselect=true;myhandle=<pid>", once the task has opened.
std::string PickReadyText(long long pickerPid, const std::string &token);
// "cmd=<cmd>;param=<param>": "selectcell" with the picked cells, "close"
// with an empty param when the picker's task window closes.
std::string PickCommandText(std::string_view cmd, std::string_view param, const std::string &token);
// What the caller sends to end the pick: "close", with the token.
std::string PickCloseRequest(const std::string &token);
bool IsPickCloseRequest(std::string_view text, const std::string &token);
// The text carries the run's token (any text does when the token is empty).
bool CarriesPickToken(std::string_view text, const std::string &token);

} // namespace designer::common
