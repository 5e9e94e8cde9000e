/*
 * Runs child programs through QProcess and hands back their output or exit code. The two waiting
 * runs share one start routine, which lowers the child's priority, and they close its input once
 * it has started. RunAndCapture is the polling run with a callback that never stops it. The
 * detached start bypasses the shared routine, and with it the lowered priority.
 */
#include "common/system/program_runs.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"

namespace common::system {

namespace {

QString NativeQString(const std::string &native) {
  return QString::fromUtf8(native.data(), static_cast<qsizetype>(native.size()));
}

std::string NativeProgram(std::string_view program) {
  std::string native(program);
  // A backslash, a colon or an existing file marks a path to convert; a bare name such as "tar"
  // otherwise passes unchanged, so QProcess can look it up on the search path.
  if (native.find('\\') != std::string::npos || native.find(':') != std::string::npos ||
      fs::FileExists(native))
    native = fs::ToNative(program);
  return native;
}

QStringList ArgumentList(const std::vector<std::string> &arguments) {
  QStringList args;
  for (const std::string &a : arguments)
    args << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
  return args;
}

// Starts the program as RunAndCapture and RunProgram describe it.
void StartChildProgram(QProcess &process, std::string_view program,
                       const std::vector<std::string> &arguments) {
  const std::string native = NativeProgram(program);
  const QStringList args = ArgumentList(arguments);
  // The modifier runs in the child between fork and exec, so the caller's own priority stays as it
  // is.
  process.setChildProcessModifier([] {
    if (nice(19) == -1) {
      // Staying at normal priority is no reason to fail the run.
    }
  });
  process.start(NativeQString(native), args, QIODevice::ReadWrite);
}

} // namespace

std::string RunAndCapture(std::string_view program, const std::vector<std::string> &arguments) {
  return RunAndCaptureWhile(program, arguments, [] { return true; }).Output;
}

TCapturedRun RunAndCaptureWhile(std::string_view program, const std::vector<std::string> &arguments,
                                const std::function<bool()> &keepWaiting) {
  TCapturedRun run;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  StartChildProgram(process, program, arguments);
  if (!process.waitForStarted(-1))
    return run;
  run.Started = true;
  // Nothing is ever sent: end the input at once, so a program that reads it
  // ends instead of waiting for ever (and the caller with it).
  process.closeWriteChannel();
  QByteArray output;
  while (process.state() != QProcess::NotRunning) {
    // The 100 ms is an upper limit: output ends the wait early, so a program that writes often has
    // keepWaiting asked more often.
    process.waitForReadyRead(100);
    output += process.readAll();
    if (process.state() != QProcess::NotRunning && !keepWaiting()) {
      // This flag decides the result below: a stopped run reports NormalExit false and ExitCode
      // -1, even if the program ended by itself just before the kill.
      run.Stopped = true;
      process.kill();
      process.waitForFinished(-1);
    }
  }
  // Picks up what arrived during the final wait after a kill.
  output += process.readAll();
  run.Output.reserve(static_cast<std::size_t>(output.size()));
  for (char c : output)
    if (c != '\0')
      run.Output.push_back(c);
  run.NormalExit = !run.Stopped && process.exitStatus() == QProcess::NormalExit;
  run.ExitCode = run.NormalExit ? process.exitCode() : -1;
  return run;
}

int RunProgram(std::string_view program, const std::vector<std::string> &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  StartChildProgram(process, program, arguments);
  if (!process.waitForStarted(-1))
    return -1;
  process.closeWriteChannel();
  // The -1 lifts QProcess's default limit of 30 seconds, so long runs are not reported as
  // failures.
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
    return -1;
  return process.exitCode();
}

bool StartProgram(std::string_view program, const std::vector<std::string> &arguments) {
  return QProcess::startDetached(NativeQString(NativeProgram(program)), ArgumentList(arguments));
}

bool IsComServerRegistered(std::string_view) {
  return false;
}

} // namespace common::system
