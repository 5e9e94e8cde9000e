/*
 * Hands GBK web addresses to the desktop, refusing whatever does not parse strictly or is not http
 * or https, such as a file: address.
 */
#include "common/widgets/web_browser.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/gbk/codec.h"

namespace common::widgets {

bool OpenHttpAddress(std::string_view url) {
  const QUrl address(QString::fromStdString(gbk::ToUtf8(url)), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https"))
    return false;
  return QDesktopServices::openUrl(address);
}

} // namespace common::widgets
