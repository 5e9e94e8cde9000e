// The requests one running copy of the runtime answers, and dropped files.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/fs/path.h"
#include "runtime/session/instance_protocol.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/desktop/desktop_files.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Writes each request to the host as one line of text in calls, so a test can compare what was
// asked and in which order. The answers to its two questions are set beforehand through yes and
// mayClose.
class ProtocolFakeHost : public IInstanceHost {
public:
  // Not recorded in calls, so the server may read the active task as often as it likes without
  // upsetting the expected lists.
  std::string ActiveTaskFile() const override { return active; }
  void Close() override { calls.push_back("close"); }
  void CloseSystem() override { calls.push_back("closesys"); }
  void Locate(const TAppParam &r) override {
    calls.push_back("locate " + r.TaskPath + " " + r.Bbq + " " + r.Bbh + " " + r.Btype);
  }
  void OpenTaskFile(const std::string &file) override { calls.push_back("open " + file); }
  void LoadTaskPackage(const std::string &file) override { calls.push_back("load " + file); }
  void RestoreTaskBackup(const std::string &file) override { calls.push_back("restore " + file); }
  bool Confirm(const std::string &question) override {
    // Recorded before answering, so a question that gets a no still shows in the list.
    calls.push_back("ask " + question);
    return yes;
  }
  bool MayCloseTask() override {
    calls.push_back("mayclose");
    return mayClose;
  }

  std::string active;
  bool yes = true;
  bool mayClose = true;
  std::vector<std::string> calls;
};

class ProtocolFakeInstalled : public IInstalledTasks {
public:
  std::vector<TInstalledTaskRef> Tasks() const override {
    // The first name contains "=", which also separates keys from values in the information file,
    // and the test of that file expects it to be written unchanged.
    return {{"C:\\a\\A.QRP\\", "甲=税"}, {installed, "乙"}};
  }
  bool IsRegisteredTaskFolder(const std::string &folder) const override {
    return IsSameTaskFolder(folder, installed);
  }
  std::string TaskFileOf(const std::string &guid, const std::string &major) const override {
    // Both parts must match; an empty string means that the task is not installed.
    return guid == Guid && major == Major ? installed + "TASK.PRJ" : std::string();
  }
  std::string installed;
  const std::string Guid = "{00000000-0000-0000-0000-000000000001}";
  const std::string Major = "{00000000-0000-0000-0000-000000000002}";
};

std::string ProtocolSystemPath(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

// What the host was asked once the queued work ran.
std::vector<std::string> RunQueued(ProtocolFakeHost &host) {
  // The server only queues its work while answering, and this lets the event loop carry it out.
  QCoreApplication::processEvents();
  // Hands the list over and leaves it empty, so each expectation covers only the requests made
  // since the last call.
  return std::exchange(host.calls, {});
}

TEST(InstanceProtocol, RequestsAreAnsweredFirstAndOnlyKnownTasksOpen) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  // The backslash is added because the host is given a task's folder with one at its end, as the
  // expected locate lines show.
  const std::string open = ProtocolSystemPath(samples::builder::BuildTask(
                               dir.path() / "a", samples::builder::DemoTask())) +
                           "\\";
  const std::string other = ProtocolSystemPath(samples::builder::BuildTask(
                                dir.path() / "b", samples::builder::DemoTask())) +
                            "\\";
  testsupport::WriteFileBytes(dir.path() / "p.QSK", "x");
  const std::string package = ProtocolSystemPath(dir.path() / "p.QSK");

  ProtocolFakeHost host;
  host.active = open + "TASK.PRJ";
  TInstanceServer server(host);
  // Builds the request with the program's own text functions. The "=" and ";" in Bbh are also the
  // separators of the command text, so the value must survive the packing and come out whole.
  const auto locate = [&](const std::string &fn) {
    TAppParam r;
    r.TaskPath = fn;
    r.Bbq = "202401--";
    r.Bbh = "a=b;c";
    r.Btype = "0";
    return server.Answer(CommandText("locate", LocationText(r, true)));
  };

  EXPECT_EQ(server.Answer("cmd=who;param="), "ostrel");
  // The key is accepted in capitals too. Unknown commands and text that is no command get an empty
  // reply.
  EXPECT_EQ(server.Answer("CMD=activetask;param="), host.active);
  EXPECT_EQ(server.Answer("cmd=other;param="), "");
  EXPECT_EQ(server.Answer("nonsense"), "");
  // The quotes keep the ";" inside the value from ending it. The reply is stored without them, and
  // the request itself is answered with nothing.
  EXPECT_EQ(server.Answer("cmd=result;param=\"x;y\""), "");
  EXPECT_EQ(server.LastReply(), "x;y");
  EXPECT_TRUE(RunQueued(host).empty());

  // The open task, named by its file or its folder in any case: taken.
  EXPECT_EQ(locate(open + "TASK.PRJ"), "OK");
  EXPECT_TRUE(host.calls.empty()) << "nothing runs inside the request";
  EXPECT_EQ(RunQueued(host), std::vector<std::string>{"locate " + open + " 202401-- a=b;c 0"});
  // A task this copy does not know, a file that is no task: refused.
  EXPECT_EQ(locate(other), "");
  EXPECT_EQ(locate(ProtocolSystemPath(dir.path() / "nothing.QRP")), "");
  EXPECT_EQ(locate(""), "");
  EXPECT_TRUE(RunQueued(host).empty());
  // A package loads only when the user says yes.
  const std::string question = LoadPackageQuestion + package + LoadPackageQuestionTail;
  EXPECT_EQ(locate(package), "OK");
  EXPECT_EQ(RunQueued(host), (std::vector<std::string>{"ask " + question, "load " + package}));
  host.yes = false;
  // The reply is OK although the user is about to say no, because the question is asked only
  // later, in the queued work. OK means that the request was taken, not that the package was
  // loaded.
  EXPECT_EQ(locate(package), "OK");
  EXPECT_EQ(RunQueued(host), std::vector<std::string>{"ask " + question});

  // Installed tasks are known once the registry is there.
  ProtocolFakeInstalled installed;
  installed.installed = other;
  // Three braced identifiers of 38 characters, put together without separators. The first two are
  // what TaskFileOf compares as guid and major.
  const std::string id = installed.Guid + installed.Major + installed.Major;
  // No installed tasks are set yet, so the id cannot be resolved and nothing is queued. The empty
  // reply is the same as for a request that succeeds, so only the host's list tells them apart.
  EXPECT_EQ(server.Answer("act=opentask;taskid=" + id), "");
  EXPECT_TRUE(RunQueued(host).empty());
  SetInstalledTasks(&installed);
  EXPECT_EQ(locate(other), "OK");
  EXPECT_EQ(server.Answer("act=opentask;taskid=" + id), "");
  // The first part is not the known Guid, so TaskFileOf returns an empty string and no open is
  // queued.
  EXPECT_EQ(
      server.Answer("act=opentask;taskid=" + installed.Major + installed.Major + installed.Major),
      "");
  // The installed tasks are taken away before the queued work runs, yet both requests still reach
  // the host: the lookup happens while answering, and the queued work carries its result.
  SetInstalledTasks(nullptr);
  EXPECT_EQ(RunQueued(host), (std::vector<std::string>{"locate " + other + " 202401-- a=b;c 0",
                                                       "open " + other + "TASK.PRJ"}));

  EXPECT_EQ(server.Answer("act=closesys"), "");
  EXPECT_EQ(server.Answer("act=closed"), "");
  EXPECT_EQ(server.Answer("close"), "");
  // Three requests leave two calls, in the order in which they were asked, and each of the three
  // got an empty reply.
  EXPECT_EQ(RunQueued(host), (std::vector<std::string>{"closesys", "close"}));
}

TEST(InstanceProtocol, TheSiblingProgramStartsOnTheInformationFileAndTheWindowCloses) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  // The sibling copies the file it is given beside itself.
  const std::filesystem::path sibling = dir.path() / "verrow.sh";
  // The copy is written as got.tmp and then renamed, so once "got" exists it is complete. The wait
  // at the end of the test depends on this.
  testsupport::WriteFileBytes(sibling,
                              "#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/got.tmp\" && "
                              "mv \"$(dirname \"$0\")/got.tmp\" \"$(dirname \"$0\")/got\"\n");
  // The file has to be executable to be started as a program.
  std::filesystem::permissions(sibling, std::filesystem::perms::owner_all);
  const std::string folder = ProtocolSystemPath(dir.path() / "prog");
  std::filesystem::create_directories(dir.path() / "prog");
  const std::string program = folder + "\\Ostrel";

  ProtocolFakeHost host;
  // A sibling that does not exist is refused before the host is asked. The list checked below
  // holds only the mayclose of the second call.
  EXPECT_FALSE(SwitchToSibling(host, ProtocolSystemPath(dir.path() / "none.sh"), folder, program));
  host.active = "C:\\t\\T.QRP\\TASK.PRJ";
  host.mayClose = false;
  EXPECT_FALSE(SwitchToSibling(host, ProtocolSystemPath(sibling), folder, program));
  EXPECT_EQ(host.calls, std::vector<std::string>{"mayclose"});
  // When the user keeps the task open, the switch stops before the information file is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "prog" / SiblingInfoFileName));

  ProtocolFakeInstalled installed;
  installed.installed = "C:\\b\\B.QRP\\";
  SetInstalledTasks(&installed);
  host.mayClose = true;
  // Drops the mayclose of the refused attempt, so the next check sees the successful one alone.
  host.calls.clear();
  EXPECT_TRUE(SwitchToSibling(host, ProtocolSystemPath(sibling), folder, program));
  // The source is a local object, so it is taken out again before it goes away.
  SetInstalledTasks(nullptr);
  // The question comes first and the closing last. No events have to run here, as the host is
  // called directly.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"mayclose", "closesys"}));
  // The first line names the program. The second lists the installed tasks in quotes, as folder
  // and name joined by a comma, with "|" between tasks and no line end after it.
  const std::string expected =
      "ostrel.exe=" + program + "\r\nostrel.activetasks=\"C:\\a\\A.QRP\\,甲=税|C:\\b\\B.QRP\\,乙\"";
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "prog" / SiblingInfoFileName), expected);
  // The sibling runs as a process of its own, so its copy appears some time later. The loop looks
  // every 50 ms for up to 600 rounds, about 30 seconds.
  for (int i = 0; i < 600 && !std::filesystem::exists(dir.path() / "got"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Equal bytes show that the sibling was given the information file as its first argument and
  // that the file was already complete when it started.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.path() / "got"), expected);
}

TEST(InstanceProtocol, OneDroppedTaskPackageOrBackupOpens) {
  testsupport::TempDir dir;
  // Tasks are folders with a task file inside, while packages and backups are single files. The
  // endings are in mixed case on purpose, as they must be recognised either way.
  testsupport::WriteFileBytes(dir.path() / "t.qrp" / "TASK.PRJ", "x");
  testsupport::WriteFileBytes(dir.path() / "w.WRP" / "TASK.TSK", "x");
  testsupport::WriteFileBytes(dir.path() / "a.qsk", "x");
  testsupport::WriteFileBytes(dir.path() / "b.Pak", "x");
  testsupport::WriteFileBytes(dir.path() / "c.txt", "x");
  const auto p = [&](const char *name) { return ProtocolSystemPath(dir.path() / name); };
  struct Case {
    std::vector<std::string> paths;
    TDropKind kind;
    std::string path;
  };
  // For a task folder the path becomes the task file inside it: t.qrp gives t.qrp\TASK.PRJ and
  // w.WRP gives w.WRP\TASK.TSK. Anything else but one existing package or backup gives None,
  // including two good files dropped together.
  const std::vector<Case> cases = {
      {{p("t.qrp")}, TDropKind::OpenTask, p("t.qrp") + "\\TASK.PRJ"},
      {{p("w.WRP")}, TDropKind::OpenTask, p("w.WRP") + "\\TASK.TSK"},
      {{p("a.qsk")}, TDropKind::LoadPackage, p("a.qsk")},
      {{p("b.Pak")}, TDropKind::Restore, p("b.Pak")},
      {{p("c.txt")}, TDropKind::None, ""},
      {{p("missing.qsk")}, TDropKind::None, ""},
      {{p("a.qsk"), p("b.Pak")}, TDropKind::None, ""},
      {{}, TDropKind::None, ""},
  };
  for (const Case &c : cases) {
    const TDropAction action = DroppedFilesAction(c.paths);
    // The message guards against the last case, whose list is empty and has no first path to
    // print.
    EXPECT_EQ(action.Kind, c.kind) << (c.paths.empty() ? "" : c.paths[0]);
    EXPECT_EQ(action.Path, c.path);
  }
  ProtocolFakeHost host;
  // A drop acts on the host at once: no events are run here, and no question is recorded before
  // the package loads, unlike a package that arrives by request.
  OpenDroppedFiles({p("b.Pak")}, host);
  OpenDroppedFiles({p("a.qsk")}, host);
  OpenDroppedFiles({p("t.qrp")}, host);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"restore " + p("b.Pak"), "load " + p("a.qsk"),
                                                  "open " + p("t.qrp") + "\\TASK.PRJ"}));
}

} // namespace
} // namespace runtime
