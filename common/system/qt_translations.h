// Qt's own Chinese texts (Debian's qt6-translations-l10n): the file
// dialogs, the standard buttons of button boxes and the other texts Qt's
// widgets bring speak the clerk's language, and the default locale is
// Chinese, so dates, sizes and file types there read as the clerk expects.
// Every program installs them right after making its application object.
#pragma once

namespace common::system {

// Installs "qtbase_zh_CN" from Qt's translations folder into the running
// application, once, and makes Chinese (China) the default QLocale; false
// when there is no application or the file is missing (Qt's English texts
// stay).
bool InstallQtTranslations();

} // namespace common::system
