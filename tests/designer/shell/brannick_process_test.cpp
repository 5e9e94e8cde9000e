// The design program started as a process offscreen with each command-line
// form: it answers on its channel, closes on "close" with exit code 0, tells
// a caller that asked for it that it closed, and a bad command line stops it
// at the error box before any frame exists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <optional>
#include <thread>
#include <unistd.h>

#include "designer/common/pick_texts.h"
#include "designer/shell/main_form.h"
#include "platform/fs/path.h"
#include "platform/win/local_channel.h"
#include "samples/builder/task_builder.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/channel_scope.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

class BrannickCopy {
public:
  explicit BrannickCopy(const QStringList &args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.path().string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(dir_.file("data")));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process_.setProcessEnvironment(env);
    // A copy that dies shows its own report (sanitizer, Qt) in the test's log.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setProgram(QStringLiteral(BRANNICK_PROGRAM));
    process_.setArguments(args);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted());
  }
  ~BrannickCopy() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  std::string Name() const {
    return std::string(DesignerChannelKind) + "." + std::to_string(process_.processId());
  }
  // True once the frame answers on its channel; false when the copy ended
  // or never answered.
  bool WaitAnswering(int tries = 600) {
    for (int i = 0; i < tries && process_.state() == QProcess::Running; ++i) {
      if (win::SendLocalText(Name(), "cmd=who;param=", 1000))
        return true;
      process_.waitForFinished(50);
    }
    return false;
  }
  // Handles this process's events (its own channel) until the copy ends.
  std::optional<int> WaitEnd() {
    for (int i = 0; i < 3000; ++i) {
      QCoreApplication::processEvents();
      // An end seen while handling events leaves nothing to wait for.
      if (process_.waitForFinished(20) || process_.state() == QProcess::NotRunning)
        return process_.exitStatus() == QProcess::NormalExit
                   ? std::optional<int>(process_.exitCode())
                   : std::nullopt;
    }
    return std::nullopt;
  }
  QProcess &Process() { return process_; }

private:
  testsupport::TempDir dir_;
  QProcess process_;
};

// The copies and the test meet in a channel folder of their own: in the
// user's shared one, a copy's close notice to a caller number could reach
// another program's channel, and other programs' texts could reach a copy.
class BrannickProcess : public ::testing::Test {
protected:
  void SetUp() override { testsupport::EnsureApplication("designer_shell_tests"); }
  testsupport::ChannelFolderScope channels_;
};

TEST_F(BrannickProcess, EachCommandLineRunsUntilCloseArrivesOnTheChannel) {
  const QStringList lines[] = {
      {},
      {"/tmp/none/A.QRP"},
      {"/tmp/none/A.QRP", "R01", "1234"},
      {"/tmp/none/A.QRP", "R01", "1234", "true", "Edit"},
      {"/tmp/none/A.QRP", "R01", "1234", "false", "edit", "sixth"},
  };
  for (const QStringList &args : lines) {
    SCOPED_TRACE(args.join(' ').toStdString());
    BrannickCopy copy(args);
    ASSERT_TRUE(copy.WaitAnswering());
    EXPECT_EQ(win::SendLocalText(copy.Name(), "close", 5000), std::optional<std::string>("OK"));
    EXPECT_EQ(copy.WaitEnd(), 0) << "exit status " << copy.Process().exitStatus() << ", code "
                                 << copy.Process().exitCode();
  }
}

TEST_F(BrannickProcess, APickingCopyTellsItsCallerThatItClosed) {
  std::vector<std::string> heard;
  const win::TLocalChannel caller(DesignerChannelKind, [&](const std::string &request) {
    heard.push_back(request);
    return std::string();
  });
  BrannickCopy copy(
      {"/tmp/none/A.QRP", "xxb", QString::number(getpid()), "TRUE", "selecttaskcell"});
  ASSERT_TRUE(copy.WaitAnswering());
  EXPECT_TRUE(heard.empty());
  win::SendLocalText(copy.Name(), "close", 5000);
  EXPECT_EQ(copy.WaitEnd(), 0);
  for (int i = 0; i < 50 && heard.empty(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(heard, std::vector<std::string>({CloseNoticeText}));
}

// A picker on a real task: ready once with its process id, the close
// request only with the run's token, then the close text and the notice.
TEST_F(BrannickProcess, APickerSpeaksTheHandShakeWithItsToken) {
  testsupport::TempDir dir;
  const std::filesystem::path folder =
      samples::builder::BuildTask(dir.path(), designer::model::testing::WideTask(2, 1, "PICK"));
  std::vector<std::string> heard;
  const win::TLocalChannel caller(DesignerChannelKind, [&](const std::string &request) {
    heard.push_back(request);
    return std::string();
  });
  const std::string token = designer::common::NewPickToken();
  QStringList args;
  for (const std::string &arg : designer::common::PickerArguments(folder.string(), getpid(), token))
    args << QString::fromStdString(arg);
  BrannickCopy copy(args);
  const auto hearUntil = [&](std::size_t count) {
    for (int i = 0; i < 3000 && heard.size() < count; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  hearUntil(1);
  const std::string ready = designer::common::PickReadyText(copy.Process().processId(), token);
  ASSERT_EQ(heard, std::vector<std::string>{ready});
  // Neither the bare word nor a close command without the token ends it.
  EXPECT_EQ(win::SendLocalText(copy.Name(), "close", 5000), std::optional<std::string>(""));
  EXPECT_EQ(win::SendLocalText(copy.Name(), "cmd=close;param=", 5000),
            std::optional<std::string>(""));
  EXPECT_FALSE(copy.Process().waitForFinished(300));
  EXPECT_EQ(win::SendLocalText(copy.Name(), designer::common::PickCloseRequest(token), 5000),
            std::optional<std::string>("OK"));
  EXPECT_EQ(copy.WaitEnd(), 0);
  hearUntil(3);
  EXPECT_EQ(heard, (std::vector<std::string>{
                       ready, designer::common::PickCommandText("close", "", token),
                       designer::common::PickCommandText("closenotice", "2026", token)}));
}

TEST_F(BrannickProcess, ABadCallerStopsAtTheErrorBoxBeforeAnyFrame) {
  BrannickCopy copy({"/tmp/none/A.QRP", "R01", "12a"});
  // The box waits for the clerk; the frame and its channel never come.
  EXPECT_FALSE(copy.WaitAnswering(40));
  EXPECT_EQ(copy.Process().state(), QProcess::Running);
}

} // namespace
} // namespace designer::shell
