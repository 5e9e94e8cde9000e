/*
 * Turns a skin's name into a style sheet on the running application. A settings file gives the
 * skins' folder and may name a list that maps skin names to folders; when that list has no
 * entries, it is filled from the subfolders found. From these the style file's path is put
 * together, the file is read, its relative pictures are anchored to its folder and the result is
 * set on the application.
 */
#include "runtime/window/skins.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include "common/system/program_runs.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace runtime {

namespace {

std::string WithTrailingBackslash(std::string path) {
  if (!path.empty() && path.back() != '\\')
    path += '\\';
  return path;
}

// Relative url() pictures of a style sheet made absolute below its folder,
// as the skin's pictures are named relative to its style file.
QString AnchorStylePictures(const QString &sheet, const QString &folder) {
  static const QRegularExpression url(QStringLiteral("url\\(\\s*(['\"]?)([^)'\"]+)\\1\\s*\\)"));
  QString result;
  qsizetype last = 0;
  for (auto it = url.globalMatch(sheet); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString target = m.captured(2).trimmed();
    result += sheet.mid(last, m.capturedStart() - last);
    // Absolute paths and Qt resource names, which start with a colon, stay as written. In folder
    // "C:/Skins/Blue", url(img/a.png) becomes url("C:/Skins/Blue/img/a.png").
    if (QDir::isRelativePath(target) && !target.startsWith(QLatin1Char(':')))
      result += QStringLiteral("url(\"%1\")").arg(QDir(folder).filePath(target));
    else
      result += m.captured(0);
    last = m.capturedEnd();
  }
  result += sheet.mid(last);
  return result;
}

} // namespace

std::string ResolveProgramPath(std::string_view path) {
  std::string result(path);
  // "\skins\a.ini" and "skins\a.ini" both end up below the program's folder, while a path holding
  // ":\" keeps its own root.
  if (!result.empty() && result.front() == '\\')
    result.erase(0, 1);
  if (result.find(":\\") == std::string::npos)
    result = common::system::GetProgramDir() + result;
  return result;
}

// --- Settings files ------------------------------------------------------------

TConfig::TConfig(const std::string &fileName) {
  LoadFromFile(fileName);
}

bool TConfig::LoadFromFile(const std::string &fileName) {
  const std::string resolved = ResolvePath(fileName);
  // Both tests come before the map is touched, so a load refused here keeps the earlier values and
  // file name.
  if (fileName.empty() || !fs::FileExists(resolved))
    return false;
  map_.LoadFromFile(resolved);
  fileName_ = resolved;
  return true;
}

void TConfig::SetValue(std::string_view name, std::string_view value) {
  if (!name.empty())
    map_.SetValue(name, value);
}

std::string TSkinFileConfig::FolderOf(std::string_view name) const {
  return name.empty() ? std::string() : ValueOf(name);
}

std::vector<std::string> TSkinFileConfig::Names() const {
  std::vector<std::string> names;
  for (int i = 0; i < map_.GetCount(); ++i)
    names.push_back(map_.NameAt(i));
  return names;
}

// The base class reads the settings before skinFiles_ is built, which SkinFileConfigName depends
// on for its value.
TSkinConfig::TSkinConfig(const std::string &fileName)
    : TConfig(fileName), skinFiles_(SkinFileConfigName()) {
  if (skinFiles_.Count() > 0 || SkinPath().empty())
    return;
  if (auto entries = fs::ListDir(SkinPath())) {
    // Each subfolder is entered under its own name, so FolderOf answers for it as for a listed
    // skin.
    for (const fs::DirEntry &entry : *entries)
      if (entry.isDirectory && entry.name != "." && entry.name != "..")
        skinFiles_.SetValue(entry.name, entry.name);
  }
}

std::string TSkinConfig::SkinPath() const {
  const std::string path = ValueOf("skin.path");
  return path.empty() ? std::string() : WithTrailingBackslash(ResolvePath(path));
}

std::string TSkinConfig::SkinFileConfigName() const {
  const std::string name = ValueOf("skin.fileconfig");
  return name.empty() ? std::string() : ResolvePath(name);
}

TSkinConfig &SkinConfig() {
  static TSkinConfig config(SkinConfigFileName);
  return config;
}

std::string SkinFilePath(const TSkinConfig &config, std::string_view name) {
  if (name.empty())
    return {};
  // A name the list lacks gives the skins' folder, a lone "\" and the file.
  std::string folder = config.SkinFiles().FolderOf(name);
  if (folder.empty() || folder.back() != '\\')
    folder += '\\';
  return config.SkinPath() + folder + config.SkinIniFileName();
}

// --- Applying ------------------------------------------------------------------

bool LoadSkinFile(const std::string &path) {
  // qApp is null until the application object exists, so no skin can be applied before that.
  if (path.empty() || !qApp)
    return false;
  const std::optional<std::string> bytes = fs::ReadFile(path);
  if (!bytes)
    return false;
  const QString native = QString::fromUtf8(fs::ToNative(path).c_str());
  const QString folder = QFileInfo(native).absolutePath();
  const QString sheet = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
  // Replaces the application's whole style sheet; the returns above leave the previous one in
  // place.
  qApp->setStyleSheet(AnchorStylePictures(sheet, folder));
  return true;
}

bool ApplyConfiguredSkin(const TSkinConfig &config) {
  std::string name = config.CurrentSkinName();
  // The default stands in for an empty name only. With both empty, SkinFilePath returns an empty
  // path and LoadSkinFile answers false.
  if (name.empty())
    name = config.DefaultSkinName();
  return LoadSkinFile(SkinFilePath(config, name));
}

bool ApplySkin(std::string_view name, const TSkinConfig &config) {
  return LoadSkinFile(SkinFilePath(config, name));
}

} // namespace runtime
