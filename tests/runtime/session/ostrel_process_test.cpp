// The runtime program started as a process with each command-line form,
// and running copies talking over their channels.
#include <gtest/gtest.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <unistd.h>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/win/local_channel.h"
#include "runtime/session/instance_protocol.h"
#include "samples/builder/task_builder.h"
#include "tests/support/channel_scope.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

class OstrelCopy {
public:
  explicit OstrelCopy(const QStringList &args,
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The settings and data the program writes stay with the test.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(settings_.path().string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(settings_.file("data")));
    // A desktop that does not exist: the working folders go into the data
    // folder, never onto the machine's desktop.
    testsupport::WriteFileBytes(settings_.path() / "user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"" + settings_.file("no-desktop") + "\"\n");
    process_.setProcessEnvironment(env);
    process_.setProgram(QStringLiteral(OSTREL_PROGRAM));
    process_.setArguments(args);
  }
  ~OstrelCopy() {
    if (process_.state() == QProcess::NotRunning)
      return;
    win::SendLocalText(Name(), "close", InstanceRequestMs);
    if (!process_.waitForFinished(20000))
      Kill();
  }
  OstrelCopy(const OstrelCopy &) = delete;
  OstrelCopy &operator=(const OstrelCopy &) = delete;

  QProcess &Process() { return process_; }
  // The user's configuration and data folders the copy was given.
  std::filesystem::path ConfigFolder() const { return settings_.path() / "corvane"; }
  std::filesystem::path DataFolder() const { return settings_.path() / "data" / "corvane"; }
  void Start() {
    process_.start();
    ASSERT_TRUE(process_.waitForStarted());
  }
  std::string Name() const {
    return std::string(InstanceChannelKind) + "." + std::to_string(process_.processId());
  }
  // True once the copy answers; false when it ended first.
  bool WaitAnswering() {
    for (int i = 0; i < 1200 && process_.state() == QProcess::Running; ++i) {
      if (SendCommand(Name(), "who", "") == std::optional<std::string>(InstanceWho))
        return true;
      process_.waitForFinished(50);
    }
    return false;
  }
  std::optional<std::string> Ask(const std::string &command, const std::string &param = {}) {
    return SendCommand(Name(), command, param);
  }
  // The exit code once it ended by itself; nullopt when it still runs.
  std::optional<int> WaitEnd() {
    if (!process_.waitForFinished(60000) || process_.exitStatus() != QProcess::NormalExit)
      return std::nullopt;
    return process_.exitCode();
  }
  void Kill() {
    process_.kill();
    process_.waitForFinished(20000);
  }

private:
  testsupport::TempDir settings_;
  QProcess process_;
};

QStringList ProcessArgs(std::initializer_list<std::string> args) {
  QStringList list;
  for (const std::string &a : args)
    list << QString::fromUtf8(a.c_str());
  return list;
}

std::string ProcessSystemPath(const std::filesystem::path &p) {
  return fs::FromNative(p.string());
}

bool ProcessShowsTask(const std::optional<std::string> &answer,
                      const std::filesystem::path &folder) {
  return answer && IsSameTaskFolder(*answer, ProcessSystemPath(folder) + "\\");
}

class OstrelProcess : public ::testing::Test {
protected:
  // The two registered demo tasks are built once; each test gets copies
  // of its own, which the copies it starts may change.
  static void SetUpTestSuite() {
    testsupport::EnsureApplication("runtime_tests");
    built = new testsupport::TempDir;
    const samples::builder::BuiltTask demo = samples::builder::DemoTask();
    for (const char *folder : {"a", "b"})
      samples::builder::RegisterOwnUnit(samples::builder::BuildTask(built->path() / folder, demo),
                                        demo.units.front());
  }
  static void TearDownTestSuite() {
    delete built;
    built = nullptr;
  }
  void SetUp() override {
    testsupport::EnsureApplication("runtime_tests");
    demo = samples::builder::DemoTask();
    std::filesystem::copy(built->path(), dir.path(), std::filesystem::copy_options::recursive);
    task = dir.path() / "a" / (demo.name + ".QRP");
    other = dir.path() / "b" / (demo.name + ".QRP");
    const samples::builder::BuiltUnit &unit = demo.units.back();
    location = "bbq=" + demo.periods.front() + "\r\nbbh=" + unit.code + "\r\nbtype=" + unit.btype;
  }

  static inline testsupport::TempDir *built = nullptr;

  // The copies a test starts and the test itself meet in a channel folder
  // of their own.
  testsupport::ChannelFolderScope channels;
  testsupport::TempDir dir;
  samples::builder::BuiltTask demo;
  std::filesystem::path task;
  std::filesystem::path other;
  std::string location;
};

TEST_F(OstrelProcess, EachCommandLineFormStartsAsAsked) {
  {
    OstrelCopy plain(ProcessArgs({}));
    plain.Start();
    ASSERT_TRUE(plain.WaitAnswering());
    EXPECT_EQ(plain.Ask("activetask"), "");
    EXPECT_EQ(win::SendLocalText(plain.Name(), "close", InstanceRequestMs), "");
    EXPECT_EQ(plain.WaitEnd(), 0);
  }
  {
    // Written in lower case, with the place to show.
    OstrelCopy folder(ProcessArgs({(task.parent_path() / "demo.qrp").string() + "/", location}));
    folder.Start();
    ASSERT_TRUE(folder.WaitAnswering());
    EXPECT_TRUE(ProcessShowsTask(folder.Ask("activetask"), task)) << *folder.Ask("activetask");
  }
  {
    std::filesystem::create_directories(dir.path() / "Empty.QRP");
    OstrelCopy empty(ProcessArgs({(dir.path() / "Empty.QRP").string(), location}));
    empty.Start();
    ASSERT_TRUE(empty.WaitAnswering());
    EXPECT_EQ(empty.Ask("activetask"), "");
  }
  {
    // The package's loading says which part is missing; the copy runs.
    OstrelCopy package(ProcessArgs({dir.file("x.qsk")}));
    package.Start();
    ASSERT_TRUE(package.WaitAnswering());
    EXPECT_EQ(package.Ask("activetask"), "");
    package.Kill();
  }
  {
    // The package test ends without a window and says what stopped it (a
    // real package is unpacked in the exchange's tests).
    OstrelCopy test(ProcessArgs({"TestLoadQsk", dir.file("x.qsk"), dir.file("out")}));
    test.Start();
    EXPECT_EQ(test.WaitEnd(), 1);
    EXPECT_FALSE(test.Process().readAllStandardError().trimmed().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  }
}

// The program folder is every user's: what a run writes for itself goes
// into the user's configuration and data folders.
TEST_F(OstrelProcess, MakesItsWorkingFoldersAndKeepsThemInTheUsersSettingsFile) {
  OstrelCopy copy(ProcessArgs({}));
  copy.Start();
  ASSERT_TRUE(copy.WaitAnswering());
  win::SendLocalText(copy.Name(), "close", InstanceRequestMs);
  EXPECT_EQ(copy.WaitEnd(), 0);
  const std::filesystem::path config = copy.ConfigFolder() / "system.cfg";
  const std::string text = "\r\n" + testsupport::ReadFileBytes(config) + "\r\n";
  for (const std::string key : {"UpsendDir", "AuditFileDir", "DataPackageDir", "Taskdir"}) {
    const std::size_t at = text.find("\r\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t from = at + key.size() + 3;
    const std::string folder = text.substr(from, text.find("\r\n", from) - from);
    EXPECT_TRUE(std::filesystem::is_directory(fs::ToNative(folder))) << key << " " << folder;
    EXPECT_EQ(fs::ToNative(folder).rfind(copy.DataFolder().string(), 0), 0u)
        << key << " " << folder;
  }
  EXPECT_TRUE(
      std::filesystem::is_regular_file(copy.DataFolder() / "Auditnote" / "AUDITNOTE_SYS.RPF"));
}

TEST_F(OstrelProcess, ASecondCopyOnTheSameTaskHandsItOverAndEnds) {
  OstrelCopy first(ProcessArgs({task.string()}));
  first.Start();
  ASSERT_TRUE(first.WaitAnswering());
  ASSERT_TRUE(ProcessShowsTask(first.Ask("activetask"), task));

  OstrelCopy second(ProcessArgs({(task.parent_path() / "DEMO.qrp").string(), location}));
  second.Start();
  EXPECT_EQ(second.WaitEnd(), 0);
  EXPECT_TRUE(ProcessShowsTask(first.Ask("activetask"), task));

  // A copy without a task runs beside it.
  OstrelCopy third(ProcessArgs({}));
  third.Start();
  ASSERT_TRUE(third.WaitAnswering());
  std::vector<std::string> both{first.Name(), third.Name()};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(FindRunningCopies(), both);

  // Only tasks a copy knows open on another copy's word.
  TAppParam elsewhere;
  elsewhere.TaskPath = ProcessSystemPath(other);
  EXPECT_EQ(first.Ask("locate", LocationText(elsewhere, true)), "");
  EXPECT_TRUE(ProcessShowsTask(first.Ask("activetask"), task));
}

TEST_F(OstrelProcess, AnotherTasksUnitShowsInTheCopyThatHasItOrInANewOne) {
  OstrelCopy first(ProcessArgs({task.string()}));
  first.Start();
  ASSERT_TRUE(first.WaitAnswering());
  const std::string program = fs::FromNative(OSTREL_PROGRAM);
  TAppParam current;
  current.Bbq = demo.periods.front();
  current.Bbh = demo.units.back().code;
  current.Btype = demo.units.back().btype;
  const std::string taskFile = ProcessSystemPath(task) + "\\TASK.PRJ";
  const std::string otherFile = ProcessSystemPath(other) + "\\TASK.PRJ";
  EXPECT_FALSE(ShowOtherTaskData(taskFile, taskFile, demo.bbqKind, current, program));
  EXPECT_TRUE(ShowOtherTaskData(taskFile, otherFile, demo.bbqKind, current, program));
  // The copy answers again once it has shown the unit, which on a busy
  // machine may take longer than one request waits.
  ASSERT_TRUE(first.WaitAnswering());
  EXPECT_EQ(FindRunningCopies(), std::vector<std::string>{first.Name()});

  // No copy has the other task and none is idle: a new copy opens it.
  EXPECT_TRUE(ShowOtherTaskData(otherFile, taskFile, demo.bbqKind, current, program));
  std::string started;
  for (int i = 0; i < 1200 && started.empty(); ++i) {
    for (const std::string &copy : FindRunningCopies())
      if (copy != first.Name() && ProcessShowsTask(SendCommand(copy, "activetask", ""), other))
        started = copy;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(win::SendLocalText(started, "close", InstanceRequestMs), "");
  for (int i = 0; i < 1200 && FindRunningCopies().size() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(FindRunningCopies(), std::vector<std::string>{first.Name()});
}

TEST_F(OstrelProcess, AHungCopyNeverHoldsUpTheOthers) {
  // A channel that takes requests and never answers.
  QLocalServer hung;
  const std::string name = std::string(InstanceChannelKind) + ".99999999";
  ASSERT_TRUE(hung.listen(QString::fromStdString(win::ChannelFolder() + "/" + name)));
  EXPECT_EQ(SendCommand(name, "who", ""), std::nullopt);
  EXPECT_TRUE(FindRunningCopies().empty());

  OstrelCopy copy(ProcessArgs({task.string(), location}));
  copy.Start();
  ASSERT_TRUE(copy.WaitAnswering());
  EXPECT_TRUE(ProcessShowsTask(copy.Ask("activetask"), task));
  EXPECT_EQ(FindRunningCopies(), std::vector<std::string>{copy.Name()});
}

TEST_F(OstrelProcess, AProcessOfAnotherUserGetsNoAnswer) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs to start the program as another user";
  constexpr uid_t nobody = 65534;
  testsupport::TempDir home;
  ASSERT_EQ(chown(home.path().c_str(), nobody, nobody), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("XDG_RUNTIME_DIR");
  env.insert("TMPDIR", QString::fromStdString(home.path().string()));
  env.insert("HOME", QString::fromStdString(home.path().string()));
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  OstrelCopy copy(ProcessArgs({}), env);
  copy.Process().setChildProcessModifier([] {
    if (setgid(nobody) != 0 || setuid(nobody) != 0)
      _exit(111);
  });
  copy.Start();
  const std::filesystem::path socket =
      home.path() / ("corvane-" + std::to_string(nobody)) / "channels" / copy.Name();
  for (int i = 0;
       i < 1200 && !std::filesystem::exists(socket) && copy.Process().state() == QProcess::Running;
       ++i)
    copy.Process().waitForFinished(50);
  ASSERT_TRUE(std::filesystem::exists(socket));

  // This test runs as another user than the copy: connected, then dropped.
  QLocalSocket client;
  client.connectToServer(QString::fromStdString(socket.string()));
  ASSERT_TRUE(client.waitForConnected(InstanceRequestMs));
  const std::string who = CommandText("who", "");
  QByteArray frame(4, '\0');
  frame[0] = static_cast<char>(who.size());
  frame.append(who.data(), static_cast<qsizetype>(who.size()));
  client.write(frame);
  client.waitForBytesWritten(InstanceRequestMs);
  client.waitForReadyRead(InstanceRequestMs);
  EXPECT_EQ(client.readAll(), QByteArray());
  EXPECT_EQ(copy.Process().state(), QProcess::Running);
  copy.Kill();
}

} // namespace
} // namespace runtime
