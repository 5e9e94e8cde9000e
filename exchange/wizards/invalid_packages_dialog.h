// The list of data packages an import found invalid ("非法数据包"): one path
// per line, and "移动到..." to move them into another folder.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace exchange::wizards {

// Receives the chosen folder; may raise, which is shown.
using TMoveHandler = std::function<void(const std::string &folder)>;

// Moves each file to the folder under its own name; a file that cannot be
// moved (gone, or the move fails) is passed over.
void MoveBadPackages(const std::vector<std::string> &files, const std::string &folder);

class TfrmBadpackage : public QDialog {
public:
  TfrmBadpackage(const std::vector<std::string> &files, TMoveHandler handler,
                 QWidget *parent = nullptr);

  // "移动到...": asks for a folder and hands it to the handler.
  void MoveTo();
  std::vector<std::string> Lines() const;

  QPlainTextEdit *memBadPackages = nullptr;
  QPushButton *btnMoveTo = nullptr;
  QPushButton *btnClose = nullptr;
  // The folder browser (tests answer it); empty: cancelled.
  std::function<std::string()> AskFolder;
  // Shows a handler's failure.
  std::function<void(const std::string &)> ShowError;

private:
  TMoveHandler handler_;
};

// Shows the list modally; no handler takes the default move.
void RunBadPackages(const std::vector<std::string> &files, TMoveHandler handler = {},
                    QWidget *owner = nullptr);

} // namespace exchange::wizards
