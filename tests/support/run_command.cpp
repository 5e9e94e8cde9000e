#include "tests/support/run_command.h"

#include <sstream>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string PythonPath() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

namespace {

const std::string DbfPeerScript = std::string(SYS_SOURCE_DIR) + "/tests/platform/xbase/dbf_peer.py";

// One dbf_peer.py serving every request of the test process: starting the
// interpreter and importing the readers cost far more than reading a
// small table, and the tests ask many times. A peer that fails is dropped
// and the request runs as a program of its own.
class TDbfPeerServer {
public:
  ~TDbfPeerServer() { Stop(); }

  bool Ask(const std::string &reader, const std::string &path, std::string &answer) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || path.find_first_of("\t\n") != std::string::npos)
      return false;
    if (fd_ < 0 && !Start())
      return Fail();
    const std::string request = reader + "\t" + path + "\n";
    if (!SendAll(request) || !ReadAnswer(answer))
      return Fail();
    return true;
  }

private:
  bool Start() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return false;
    const std::string python = PythonPath();
    const pid_t pid = fork();
    if (pid < 0) {
      close(ends[0]);
      close(ends[1]);
      return false;
    }
    if (pid == 0) {
      // dup2 leaves the new descriptors open across exec.
      dup2(ends[1], 0);
      dup2(ends[1], 1);
      execlp(python.c_str(), python.c_str(), DbfPeerScript.c_str(), "serve",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    fd_ = ends[0];
    pid_ = pid;
    return true;
  }
  void Stop() {
    // The peer ends at the end of its input, even where a forked child
    // still holds the socket.
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    fd_ = -1;
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool Fail() {
    if (pid_ > 0)
      kill(pid_, SIGKILL);
    Stop();
    failed_ = true;
    return false;
  }
  bool SendAll(const std::string &bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool ReadAnswer(std::string &answer) {
    std::size_t length = 0;
    for (char c = 0;;) {
      if (read(fd_, &c, 1) != 1)
        return false;
      if (c == '\n')
        break;
      if (c < '0' || c > '9')
        return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    answer.assign(length, '\0');
    for (std::size_t got = 0; got < length;) {
      const ssize_t n = read(fd_, answer.data() + got, length - got);
      if (n <= 0)
        return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  std::mutex mutex_;
  int fd_ = -1;
  pid_t pid_ = -1;
  bool failed_ = false;
};

} // namespace

std::string DbfPeerOutput(const std::string &reader, const std::string &path) {
  static TDbfPeerServer server;
  std::string answer;
  if (server.Ask(reader, path, answer))
    return answer;
  return RunCommandOutput(PythonPath() + " " + DbfPeerScript + " " + reader + " '" + path +
                          "' 2>&1");
}

std::vector<std::vector<std::string>> DbfPeerRecords(const std::string &reader,
                                                     const std::string &path) {
  std::vector<std::vector<std::string>> out;
  std::istringstream lines(DbfPeerOutput(reader, path));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '*')
      continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');)
      fields.push_back(cell);
    out.push_back(std::move(fields));
  }
  return out;
}

std::string RunCommandOutput(const std::string &commandLine) {
  FILE *p = popen(commandLine.c_str(), "r");
  if (!p)
    return "popen failed";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

} // namespace testsupport
