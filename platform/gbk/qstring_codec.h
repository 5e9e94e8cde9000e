// GBK <-> QString at the edge of the GUI. Header-only so that libraries
// without Qt can link the codec without linking Qt; whoever includes this
// links Qt6::Core.
#pragma once

#include "platform/gbk/codec.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace gbk {

inline QString ToQString(std::string_view gbk) {
  const std::string utf8 = ToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string FromQString(const QString &s) {
  const QByteArray utf8 = s.toUtf8();
  return FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace gbk
