// The collection-server double (collection_server.py) run as a child
// process on 127.0.0.1 for the tests of the server client and transports.
// The child ends when the object closes its input.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "exchange/net/http_client.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/support/run_command.h"

namespace testsupport {

// The message of the failure an action raises; "(no failure)" when none.
inline std::string FailureText(const std::function<void()> &action) {
  try {
    action();
  } catch (const rtl::Exception &e) {
    return e.Message;
  }
  return "(no failure)";
}

// n bytes of every value, in a fixed order.
inline std::string PatternBytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

class ServerDouble {
public:
  explicit ServerDouble(std::vector<std::string> arguments = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return;
    const std::string python = PythonPath();
    const std::string script = std::string(SYS_SOURCE_DIR) + "/tests/exchange/collection_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char *> argv{const_cast<char *>(python.c_str()),
                               const_cast<char *>(script.c_str())};
      for (auto &a : arguments)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~ServerDouble() {
    if (input_ >= 0)
      close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerDouble(const ServerDouble &) = delete;
  ServerDouble &operator=(const ServerDouble &) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string &scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
  }
  // A page of the double's own (/_control, /_log, /_reset) over plain HTTP.
  std::string Ask(const std::string &page) const {
    exchange::net::THttpSession session;
    session.UseSystemProxy = false;
    return session.GetText(Url() + page);
  }
  void Mode(const std::string &name, const std::string &value) const {
    Ask("_control?" + name + "=" + value);
  }

private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
};

} // namespace testsupport
