// Folder and file choosers. Paths in and out are system paths (GBK, '\'
// between names); filters are the system's "description|patterns|..."
// texts. Each chooser runs through RunDialog and answers false with an
// empty name when cancelled.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class QFileDialog;
class QWidget;

namespace controls {

// Folders only. A non-empty root folder is where browsing starts when no
// initial folder is given.
bool AskFolder(QWidget *owner, std::string_view title, std::string_view root,
               std::string_view initial, std::string &folder);
bool AskOpenFileName(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                     std::string &fileName, std::string_view title);
// Several existing files, in the order chosen; false (none) when cancelled.
bool AskOpenFileNames(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                      std::vector<std::string> &fileNames, std::string_view title);
// Asks before overwriting; the proposed name loses the characters a file
// name cannot hold; a name typed without extension gets the default one.
bool AskSaveFileName(QWidget *owner, std::string_view initialFolder, std::string_view filter,
                     std::string &fileName, std::string_view title, std::string_view proposedName,
                     std::string_view defaultExt);

// "Text (*.txt)|*.txt|All|*.*" as the chooser's name filters.
QStringList FileDialogFilters(std::string_view filter);

} // namespace controls
