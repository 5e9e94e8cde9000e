#include "common/system/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace common::system {

bool InstallQtTranslations() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app)
    return false;
  // The application owns the translator, so it lives as long as the texts.
  static QPointer<QTranslator> installed;
  if (installed)
    return true;
  auto *translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

} // namespace common::system
