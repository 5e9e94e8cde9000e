/*
 * Writes a stored document out as a file and passes it to a launcher. The refusal of programs and
 * the question to the user come first, so neither a refusal nor a No leaves anything on disk. The
 * launcher is the one installed by the latest TDocumentLauncherScope through a pointer shared by
 * the whole file, or else the desktop's.
 */
#include "controls/document/document_opener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "controls/dialogs/message_boxes.h"
#include "controls/document/stored/ole_document.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"

namespace controls {

namespace {

class TDesktopLauncher final : public TDocumentLauncher {
public:
  bool Open(const std::string &nativePath) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(nativePath)));
  }
};

TDocumentLauncher &DesktopLauncher() {
  static TDesktopLauncher launcher;
  return launcher;
}

// Null means that no scope is in force and the desktop launcher is used.
TDocumentLauncher *current = nullptr;

} // namespace

// Scopes nest by remembering the pointer they replace, so they must end in the reverse order of
// their creation.
TDocumentLauncherScope::TDocumentLauncherScope(TDocumentLauncher &launcher) : previous_(current) {
  current = &launcher;
}

TDocumentLauncherScope::~TDocumentLauncherScope() {
  current = previous_;
}

bool OpenDocumentCopy(const controls::document::stored::TOleDocument &document, QWidget *owner) {
  const controls::document::stored::TDocumentCopy copy = document.Copy();
  if (controls::document::stored::IsExecutableDocument(copy.Name, copy.Bytes))
    throw rtl::Exception("文档“" + copy.Name + "”是可执行的程序，不能打开");
  if (!AskYesNo("用系统默认的程序打开文档“" + copy.Name + "”的副本吗?", owner))
    return false;

  // A fresh private folder per copy: the name inside it can be the
  // document's own without anyone being able to take it first.
  const std::string path = fs::MakeTempFolder("doc") + "\\" + copy.Name;
  {
    // The stream closes with this block, before the permissions change and another program opens
    // the file.
    rtl::TFileStream file(path, rtl::fmCreate);
    file.WriteBuffer(copy.Bytes.data(), static_cast<std::int64_t>(copy.Bytes.size()));
  }
  const std::string native = fs::ToNative(path);
  std::error_code ignored;
  // Replaces all permission bits, leaving only reading by the owner.
  std::filesystem::permissions(native, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace, ignored);
  TDocumentLauncher &launcher = current ? *current : DesktopLauncher();
  if (!launcher.Open(native))
    throw rtl::Exception("没有能打开文档“" + copy.Name + "”的程序");
  return true;
}

} // namespace controls
