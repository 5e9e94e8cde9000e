// Opening a cell's document: a copy of the file it stands for is written
// into a fresh folder of its own, with a random name, inside the user's
// private temporary folder, and handed to the desktop's default program for
// its type. The stored bytes are never run: programs and scripts are
// refused before anything is written, the user is asked first, and the copy
// is read-only, so nothing edited there flows back into the cell.
#pragma once

#include <string>

class QWidget;

namespace controls::document::stored {
class TOleDocument;
}

namespace controls {

// What hands a file (native path) to the desktop. The default one asks
// the desktop to open it by its type; tests put their own in force.
class TDocumentLauncher {
public:
  virtual ~TDocumentLauncher() = default;
  virtual bool Open(const std::string &nativePath) = 0;
};

// Puts a launcher in force for its lifetime; the one before comes back after.
class TDocumentLauncherScope {
public:
  explicit TDocumentLauncherScope(TDocumentLauncher &launcher);
  ~TDocumentLauncherScope();
  TDocumentLauncherScope(const TDocumentLauncherScope &) = delete;
  TDocumentLauncherScope &operator=(const TDocumentLauncherScope &) = delete;

private:
  TDocumentLauncher *previous_;
};

// Opens a copy of the document after the user agreed; false when the user
// declined. Raises with the reason when the document is empty or damaged,
// is a program or script, or the desktop cannot open it.
bool OpenDocumentCopy(const controls::document::stored::TOleDocument &document,
                      QWidget *owner = nullptr);

} // namespace controls
