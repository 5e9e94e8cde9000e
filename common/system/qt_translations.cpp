#include "common/system/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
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
  // Dates, sizes and file types in Qt's dialogs follow the default locale,
  // not the translations; the system's own numbers never go through it.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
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
