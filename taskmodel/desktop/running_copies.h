// The other running copies of the runtime: finding them over the local
// message channel and the texts of the instance protocol they speak.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taskmodel {

// The runtime's channel kind, and the program word it answers to "who".
inline constexpr const char *RuntimeChannelKind = "ostrel";
inline constexpr const char *RuntimeProgramWord = "ostrel";
// Milliseconds a copy has to answer before it is passed over.
constexpr int CopyAnswerTimeout = 2000;

// The instance protocol's request text: cmd and param as a key=value text.
std::string InstanceRequest(std::string_view command, std::string_view param);
// Sends a protocol text to another copy and returns its answer; empty when
// it does not answer in time.
std::string SendCopyDataText(const std::string &copy, std::string_view text);
// The channels of the other running copies of that kind that answer "who"
// with "ostrel"; a channel that answers anything else, or nothing in time,
// is passed over.
void FindRunningCopies(std::vector<std::string> &copies,
                       std::string_view kind = RuntimeChannelKind);

} // namespace taskmodel
