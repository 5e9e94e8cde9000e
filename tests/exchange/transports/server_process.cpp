/*
 * Runs the helper servers of the transport tests as child processes and learns from their standard
 * output which port they took. Construction blocks until the port line or the end of the output,
 * and destruction stops the child and collects its exit status. StartFtpServer builds on this and
 * points a client at the new server, while SilentPort needs no child and just holds a listening
 * socket.
 */
#include "tests/exchange/transports/server_process.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/transports/ftp_client.h"
#include "tests/support/run_command.h"

extern char **environ;

namespace exchangetest {

ServerProcess::ServerProcess(const std::vector<std::string> &argv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // The pointers borrow the strings of argv, which outlive the spawn call; the list has to end
  // with a null pointer.
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
    pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading. While it is open, a child that exits
  // without a port line would never cause an end of file, and the loop below would hang.
  close(pipeFds[1]);
  std::FILE *out = fdopen(pipeFds[0], "r");
  char line[256];
  while (out && std::fgets(line, sizeof line, out))
    if (std::sscanf(line, "PORT %d", &port_) == 1)
      break;
  if (out)
    std::fclose(out);
}

ServerProcess::~ServerProcess() {
  if (pid_ <= 0)
    return;
  kill(pid_, SIGTERM);
  // A server that does not stop within ten seconds is killed.
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
    usleep(50000);
  // If the loop already collected the child, this call returns -1 rather than 0 and no second
  // signal is sent.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> PythonScript(const std::string &name, std::vector<std::string> args) {
  std::vector<std::string> argv{testsupport::PythonPath(), "-W", "ignore",
                                std::string(SYS_SOURCE_DIR) + "/tests/exchange/transports/" + name};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::unique_ptr<ServerProcess> StartFtpServer(const std::string &root,
                                              exchange::transports::TFTP &client) {
  auto server = std::make_unique<ServerProcess>(PythonScript("ftp_server.py", {root}));
  client.Host = "127.0.0.1";
  client.Port = server->port();
  client.User = "user";
  client.Password = "secret";
  client.TimeoutSeconds = 10;
  return server;
}

std::string MakeLoopbackCertificate(const std::string &folder) {
  const std::string cert = folder + "/cert.pem", key = folder + "/key.pem";
  // The key is left without a passphrase so that a server can load it unattended, and the
  // alternative name lets a client match the certificate against the IP address.
  testsupport::RunCommandOutput(
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1"
      " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + cert + "' 2>&1");
  return cert;
}

SilentPort::SilentPort() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The address asks for port 0, so the system picks a free one and getsockname reads it back. If
  // a call fails, port_ stays 0.
  if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), len) == 0 && listen(fd_, 8) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
    port_ = ntohs(addr.sin_port);
}

SilentPort::~SilentPort() {
  if (fd_ >= 0)
    close(fd_);
}

} // namespace exchangetest
