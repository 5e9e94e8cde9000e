// The report server of publish_peer.py for the publishing tests: started
// on 127.0.0.1 with a log file, stopped when the object goes; Log() reads
// back what it was asked, one JSON object a line.
#pragma once

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/run_command.h"

extern char **environ;

namespace publishtest {

class TPublishPeer {
public:
  explicit TPublishPeer(const std::string &logPath) : log_(logPath) {
    const std::vector<std::string> argv{
        testsupport::PythonPath(), "-W", "ignore",
        std::string(SYS_SOURCE_DIR) + "/tests/reports/publish_peer.py", logPath};
    int fds[2];
    if (pipe(fds) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char *> args;
    for (const std::string &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (std::FILE *out = fdopen(fds[0], "r")) {
      char line[128];
      while (std::fgets(line, sizeof line, out) && std::sscanf(line, "PORT %d", &port_) != 1) {
      }
      std::fclose(out);
    }
  }
  ~TPublishPeer() {
    if (pid_ <= 0)
      return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TPublishPeer(const TPublishPeer &) = delete;
  TPublishPeer &operator=(const TPublishPeer &) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "127.0.0.1:" + std::to_string(port_) + "/srv"; }
  // Empty while nothing was asked.
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

} // namespace publishtest
