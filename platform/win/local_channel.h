// Local message channel between running programs of one user, in place of
// window messages (WM_COPYDATA) sent to a window found by its class.
//
// Each program that answers listens on a local socket "<kind>.<pid>" in the
// user's channel folder: "channels" inside the private temporary folder
// (platform/fs/temp.h), which only the user can enter, so no other user can
// reach, list or replace a channel, and a connection from a process of
// another user is dropped unanswered. Nothing is trusted because of its
// name alone: a program counts as a peer only by what it answers.
//
// Protocol: the client connects, sends one request and reads one answer,
// then the connection ends. Each text travels as a 4-byte little-endian
// length and its bytes; texts longer than MaxChannelText are refused.
//
// Life cycle: a TLocalChannel listens from construction to destruction and
// answers from the Qt event loop of its thread; SendLocalText blocks its
// caller for at most the time given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

constexpr std::uint32_t MaxChannelText = 1u << 20;

// The native channel folder, created private when missing. Raises
// rtl::Exception "不能创建临时文件!" when none can be made.
std::string ChannelFolder();

// A kind is a word of ASCII letters, digits, "-" and "_".
bool IsChannelKind(std::string_view kind);

class TLocalChannel {
public:
  // Gets a request, returns the answer.
  using Handler = std::function<std::string(const std::string &request)>;

  // Listens as "<kind>.<pid>". Raises rtl::Exception when the kind is not a
  // word or the socket cannot be made.
  TLocalChannel(std::string_view kind, Handler handler);
  ~TLocalChannel();
  TLocalChannel(const TLocalChannel &) = delete;
  TLocalChannel &operator=(const TLocalChannel &) = delete;

  const std::string &Name() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Names of the channels of the kind in the folder, this process's own left
// out, in name order.
std::vector<std::string> ListLocalChannels(std::string_view kind);

// Sends the text to the named channel and waits for its answer; nullopt
// when the name is no channel name, nobody listens, or no whole answer comes
// within timeoutMs.
std::optional<std::string> SendLocalText(std::string_view name, std::string_view text,
                                         int timeoutMs);

} // namespace win
