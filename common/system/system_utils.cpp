/*
 * Wraps the settings store's string values, finds the desktop and program folders, runs child
 * programs and answers a few questions about the system. Registry calls go straight to win::store,
 * and what they read passes through StringValueOf, which supplies the default. Paths that come
 * from the platform are turned into the system's form before they are returned. RunAndCapture and
 * RunProgram share StartChildProgram and block the caller until the child ends; they differ in
 * where its output goes.
 */
#include "common/system/program_runs.h"

#include <climits>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "common/files/folder_tree.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

namespace common::system {

namespace {

const char *const kShellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders";

// A stored empty string counts as a value and is returned as such; the default stands in only for
// a missing value or one of another type. Data is cut at its first zero byte, so "ab\0c" gives
// "ab".
std::string StringValueOf(const std::optional<win::RegValue> &value, std::string_view def) {
  if (!value || value->type != win::RegDataType::String)
    return std::string(def);
  const std::size_t zero = value->data.find('\0');
  return zero == std::string::npos ? value->data : value->data.substr(0, zero);
}

QString NativeQString(const std::string &native) {
  return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

} // namespace

// --- Registry --------------------------------------------------------------------

void SetRegString(win::HKEY root, std::string_view key, std::string_view name,
                  std::string_view value) {
  if (!win::store::CreateKey(root, key))
    return;
  win::RegValue v;
  v.type = win::RegDataType::String;
  v.data = std::string(value);
  win::store::WriteValue(root, key, name, v);
}

std::string QueryRegString(win::HKEY root, std::string_view key, std::string_view name,
                           std::string_view def) {
  // Asks for the key to be created before reading, so a mere query can leave a new key behind.
  // QueryRegStringEx reads without doing so.
  if (!win::store::CreateKey(root, key))
    return std::string(def);
  return StringValueOf(win::store::ReadValue(root, key, name), def);
}

// The unnamed access argument has no effect. The default comes before the name here, the reverse
// of QueryRegString, and since both are string views a swapped call still compiles.
std::string QueryRegStringEx(win::HKEY root, unsigned, std::string_view key, std::string_view def,
                             std::string_view name) {
  return StringValueOf(win::store::ReadValue(root, key, name), def);
}

std::vector<std::string> ListRegSubKeys(win::HKEY root, std::string_view key) {
  if (!win::store::CreateKey(root, key))
    return {};
  return win::store::SubKeyNames(root, key);
}

bool DeleteRegKey(win::HKEY root, std::string_view key) {
  return win::store::DeleteKey(root, key);
}

// --- Shell folders, programs and processes -----------------------------------

std::string GetDesktopDir() {
  return IncludeTrailingBackslash(GetDesktopDirNoSlash());
}

std::string GetDesktopDirNoSlash() {
  std::string dir =
      QueryRegStringEx(win::HKEY_CURRENT_USER, KEY_READ, kShellFoldersKey, "", "Desktop");
  // An empty stored value is treated like a missing one. Only the fallback needs FromNative,
  // because Qt answers with a native path.
  if (dir.empty()) {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    dir = fs::FromNative(desktop.toStdString());
  }
  return ExcludeTrailingBackslash(dir);
}

std::string ModulePath() {
  std::string buf(PATH_MAX, '\0');
  // readlink writes no terminating zero and returns the length, so the buffer is cut to n below.
  // The link names the running file itself, whatever the current folder or the name it was started
  // by.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0)
    return {};
  buf.resize(static_cast<std::size_t>(n));
  return fs::FromNative(buf);
}

std::string GetProgramDir() {
  return ExtractFilePath(ModulePath());
}

std::string FileVersionText(std::string_view) {
  return {};
}

namespace {

// Starts the program as RunAndCapture and RunProgram describe it.
void StartChildProgram(QProcess &process, std::string_view program,
                       const std::vector<std::string> &arguments) {
  std::string native(program);
  // Text with a backslash or colon, or one that names an existing file, is converted as a path. A
  // bare name such as "tar" that matches no file is passed on unchanged, so QProcess can look it
  // up in PATH.
  if (native.find('\\') != std::string::npos || native.find(':') != std::string::npos ||
      fs::FileExists(native))
    native = fs::ToNative(program);
  QStringList args;
  for (const std::string &a : arguments)
    args << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
  // The modifier runs in the child before the program is loaded, so only the child drops to the
  // lowest priority. It has to be set before start().
  process.setChildProcessModifier([] {
    if (nice(19) == -1) {
      // Staying at normal priority is no reason to fail the run.
    }
  });
  process.start(NativeQString(native), args, QIODevice::ReadWrite);
}

} // namespace

std::string RunAndCapture(std::string_view program, const std::vector<std::string> &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  StartChildProgram(process, program, arguments);
  // A program that can't be started gives an empty text, the same as one that prints nothing.
  if (!process.waitForStarted(-1))
    return {};
  // Nothing is ever sent: end the input at once, so a program that reads it
  // ends instead of waiting for ever (and the caller with it).
  process.closeWriteChannel();
  QByteArray output;
  // There is no event loop here: the waiting call is what lets QProcess take in output and notice
  // the exit. Each wait lasts at most 100 ms, then the state is looked at again.
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(100);
    output += process.readAll();
  }
  // Collects what arrived together with the exit, after the loop's last read.
  output += process.readAll();
  std::string text;
  text.reserve(static_cast<std::size_t>(output.size()));
  for (char c : output)
    if (c != '\0')
      text.push_back(c);
  return text;
}

// The child writes straight to this program's own output channels, so there is nothing to collect.
// A start that fails or a crash gives -1; otherwise the child's exit code is returned.
int RunProgram(std::string_view program, const std::vector<std::string> &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  StartChildProgram(process, program, arguments);
  if (!process.waitForStarted(-1))
    return -1;
  process.closeWriteChannel();
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
    return -1;
  return process.exitCode();
}

bool IsComServerRegistered(std::string_view) {
  return false;
}

// --- System ---------------------------------------------------------------

std::string GetComputerNameShort() {
  char buf[256] = {};
  // One byte less than the buffer is offered, so the last zero stays even if a long name fills the
  // rest.
  if (gethostname(buf, sizeof buf - 1) != 0)
    return {};
  // The name is converted before it is cut, so the limit of 15 applies to the GBK form and not to
  // the UTF-8 one.
  return std::string(gbk::Cut(gbk::FromUtf8(buf), 15));
}

bool IsWinXPOrLater() {
  return true; // every system this runs on has what that version brought
}

bool ThemesActive() {
  return true; // the widget style always draws themed controls here
}

} // namespace common::system
