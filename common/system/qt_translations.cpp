#include "common/system/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace common::system {

namespace {

// Texts that Qt's own Chinese catalogue of this version lacks, which its
// file lists show: a folder's type.
class TMissingQtTexts : public QTranslator {
public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char *context, const char *source, const char *disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
      return QString();
    if (qstrcmp(source, "Folder") == 0)
      return QString::fromUtf16(u"文件夹");
    if (qstrcmp(source, "Drive") == 0)
      return QString::fromUtf16(u"驱动器");
    return QString();
  }
};

} // namespace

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
  // Asked first; it answers only the texts the catalogue lacks.
  QCoreApplication::installTranslator(new TMissingQtTexts(app));
  installed = translator;
  return true;
}

} // namespace common::system
