/*
 * Builds the key=value requests that running copies exchange, sends them over local channels with
 * a time limit, and finds copies by asking each channel "who".
 */
#include "taskmodel/desktop/running_copies.h"

#include "platform/win/local_channel.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {

std::string InstanceRequest(std::string_view command, std::string_view param) {
  std::string text;
  SetKeyValue(text, "cmd", command);
  SetKeyValue(text, "param", param);
  return text;
}

std::string SendCopyDataText(const std::string &copy, std::string_view text) {
  return win::SendLocalText(copy, text, CopyAnswerTimeout).value_or(std::string());
}

void FindRunningCopies(std::vector<std::string> &copies, std::string_view kind) {
  copies.clear();
  const std::string who = InstanceRequest("who", "");
  // Channels are asked one after another, so each silent one can add up to 2000 ms.
  for (const std::string &name : win::ListLocalChannels(kind))
    if (win::SendLocalText(name, who, CopyAnswerTimeout) == RuntimeProgramWord)
      copies.push_back(name);
}

} // namespace taskmodel
