/*
 * Moves the proxy options between the shared option map, the secret store and a plain
 * TProxySettings value, then applies them to a client's session. ApplyProxy loads the settings
 * afresh on each call, so saved changes reach a client only when it runs again.
 */
#include "exchange/net/proxy_settings.h"

#include <cstdlib>

#include "common/system/secret_store.h"
#include "common/system/settings_files.h"
#include "common/text/string_map.h"
#include "exchange/net/server_client.h"
#include "platform/rtl/number_text.h"

namespace exchange::net {

namespace {
constexpr const char *kProxyPasswordKey = "proxy.proxypassword";
}

int TProxySettings::PortNumber() const {
  std::size_t used = 0;
  const std::int64_t value = rtl::LeadingInt64(port, &used);
  // The number must fill the whole text and fit a port: "8080" is used, while "80a" (2 of 3
  // characters read), "0" and "70000" give 80.
  if (port.empty() || used != port.size() || value <= 0 || value > 65535)
    return 80;
  return static_cast<int>(value);
}

TProxySettings LoadProxySettings() {
  auto &map = common::system::GetOptionConfig();
  TProxySettings s;
  s.useProxy = map.BoolValueOf("proxy.isuseproxy", false);
  s.server = map.ValueOf("proxy.proxyserver");
  s.port = map.ValueOf("proxy.proxyport");
  s.sameAsSystem = map.BoolValueOf("proxy.issameIE", false);
  s.user = map.ValueOf("proxy.proxyuser");
  s.password = common::system::MigrateSecret(map, kProxyPasswordKey);
  s.noLocal = map.BoolValueOf("proxy.proxynolocal", false);
  return s;
}

void SaveProxySettings(const TProxySettings &s) {
  auto &map = common::system::GetOptionConfig();
  map.SetBoolValue("proxy.isuseproxy", s.useProxy);
  map.SetValue("proxy.proxyserver", s.server);
  map.SetValue("proxy.proxyport", s.port);
  map.SetBoolValue("proxy.issameIE", s.sameAsSystem);
  map.SetValue("proxy.proxyuser", s.user);
  map.SetBoolValue("proxy.proxynolocal", s.noLocal);
  map.TakeValue(kProxyPasswordKey);
  common::system::WriteSecret(kProxyPasswordKey, s.password);
}

void TRpServer::ApplyProxy() {
  const TProxySettings s = LoadProxySettings();
  // Both proxy sources and the credentials are emptied first, so returning early leaves no trace
  // of an earlier proxy.
  session_.UseSystemProxy = false;
  session_.SetProxyServer("");
  session_.ProxyUser.clear();
  session_.ProxyPassword.clear();
  if (!s.useProxy)
    return;
  session_.UseSystemProxy = s.sameAsSystem;
  // With the system's proxy the server name stays empty, as cleared above.
  if (!s.sameAsSystem) {
    session_.SetProxyServer(s.server);
    session_.SetProxyPort(s.PortNumber());
    session_.NoProxyForLocal = s.noLocal;
  }
  session_.ProxyUser = s.user;
  session_.ProxyPassword = s.password;
}

} // namespace exchange::net
