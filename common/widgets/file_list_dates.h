// Qt's file dialogs write a file's size and modification time through the
// system locale, which under a plain "C" session is English ("1 bytes",
// "17 Dec 2026") while everything else in them reads Chinese. The programs
// re-draw those columns through the program's default locale instead.
#pragma once

#include <QString>

class QModelIndex;

namespace common::widgets {

// Watches the application's windows, once: every Qt file dialog shown
// afterwards writes its "体积" and "修改日期" columns through QLocale(), the
// program's default locale. Does nothing without an application object.
void InstallFileListDates();

// The time a file list's row shows in that column: the entry's modification
// time in the default locale's short form; empty for a row without a path.
QString FileListDateText(const QModelIndex &index);

// The size that column shows for a file: the default locale's form
// ("1 字节", "2 KB"); empty for a folder or a row without a path.
QString FileListSizeText(const QModelIndex &index);

} // namespace common::widgets
