// A loopback server for the transport tests, run as a child process that
// prints "PORT <n>" once it listens; stopped and reaped when the object goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace exchange::transports {
class TFTP;
}

namespace exchangetest {

class ServerProcess {
public:
  // Starts the program with its arguments; port() is 0 when it did not
  // come up.
  explicit ServerProcess(const std::vector<std::string> &argv);
  ~ServerProcess();
  ServerProcess(const ServerProcess &) = delete;
  ServerProcess &operator=(const ServerProcess &) = delete;

  int port() const { return port_; }

private:
  int pid_ = -1;
  int port_ = 0;
};

// A script of this folder run by the system's python.
std::vector<std::string> PythonScript(const std::string &name, std::vector<std::string> args);

// The FTP server of ftp_server.py serving the folder, and a client pointed
// at it (user "user", password "secret").
std::unique_ptr<ServerProcess> StartFtpServer(const std::string &root,
                                              exchange::transports::TFTP &client);

// A self-signed certificate for 127.0.0.1 and its key, written as
// "cert.pem" and "key.pem" into the folder; returns the certificate's path
// (which, being self-signed, is also its authority's file).
std::string MakeLoopbackCertificate(const std::string &folder);

// A socket on 127.0.0.1 that takes connections into its backlog and never
// answers: a server that died with its port still open.
class SilentPort {
public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort &) = delete;
  SilentPort &operator=(const SilentPort &) = delete;
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

} // namespace exchangetest
