// The proxy of the collection-server clients: keys "proxy.*" of option.cfg;
// the proxy password lives in the secret store (a clear value still found
// in option.cfg is moved there on first read).
#pragma once

#include <string>

namespace exchange::net {

struct TProxySettings {
  bool useProxy = false;
  std::string server;
  std::string port; // as stored; a value that is not a number means 80
  bool sameAsSystem = false;
  std::string user;
  std::string password;
  bool noLocal = false;

  // The port as a number: 80 when empty or not a number.
  int PortNumber() const;
};

TProxySettings LoadProxySettings();
void SaveProxySettings(const TProxySettings &settings);

} // namespace exchange::net
