// Starting the runtime on the demo task, from exec until its main window is
// up with the task open (the first answer on its channel naming the task:
// the window answers only once its event loop runs, after the task opening
// queued at start), beside a bare Qt main window of the same size built by
// the bench, timed the same way until its first answer; and the design
// program's empty frame the same way. Each run starts with a fresh home.
// Printed: the ratios of wall time, and of the processor time the program
// had taken by then (all its threads, from /proc); the aim is 1.5.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "platform/fs/path.h"
#include "platform/win/local_channel.h"
#include "runtime/session/instance_protocol.h"
#include "samples/builder/task_builder.h"
#include "tests/support/temp_dir.h"

namespace {

testsupport::TempDir &Built() {
  static testsupport::TempDir dir;
  return dir;
}

std::filesystem::path DemoFolder() {
  static const std::filesystem::path folder = [] {
    const samples::builder::BuiltTask demo = samples::builder::DemoTask();
    const std::filesystem::path made = samples::builder::BuildTask(Built().path(), demo);
    samples::builder::RegisterOwnUnit(made, demo.units.front());
    return made;
  }();
  return folder;
}

// The processor time (user and system, every thread) process `pid` has
// taken, in ms; negative when it cannot be read.
double ProcessorMs(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return -1;
  // The fields after the command name, which is in brackets and may hold blanks.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14)
      utime = std::stoull(field);
    else if (i == 15)
      stime = std::stoull(field);
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The least processor time a start took, by program.
std::map<std::string, double> &FewestProcessorMs() {
  static std::map<std::string, double> fewest;
  return fewest;
}

// One start: the program with a home of its own, timed until `answered`
// says yes to what its channel answers; then closed, untimed.
void TimeStart(benchmark::State &state, const char *program, const QStringList &args,
               const std::string &kind, const std::string &request,
               bool (*answered)(const std::string &)) {
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir home;
    std::filesystem::path task = home.path() / DemoFolder().filename();
    if (!args.isEmpty())
      std::filesystem::copy(DemoFolder(), task, std::filesystem::copy_options::recursive);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("DISPLAY") && !env.contains("QT_QPA_PLATFORM"))
      env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(home.file("data")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(QString::fromUtf8(program));
    process.setArguments(args.isEmpty() ? QStringList{}
                                        : QStringList{QString::fromStdString(task.string())});
    state.ResumeTiming();
    process.start();
    process.waitForStarted();
    const std::string name = kind + "." + std::to_string(process.processId());
    bool up = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!up && process.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < giveUp) {
      const std::optional<std::string> answer = win::SendLocalText(name, request, 3000);
      up = answer && answered(*answer);
      if (!up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    state.PauseTiming();
    if (up) {
      const double ms = ProcessorMs(process.processId());
      auto [at, added] = FewestProcessorMs().emplace(kind, ms);
      if (!added && ms >= 0 && ms < at->second)
        at->second = ms;
    }
    if (!up)
      state.SkipWithError("the program did not answer with its window up");
    win::SendLocalText(name, "close", 3000);
    if (!process.waitForFinished(20000))
      process.kill();
    process.waitForFinished(20000);
    state.ResumeTiming();
  }
}

void BM_OstrelStart(benchmark::State &state) {
  DemoFolder();
  TimeStart(state, OSTREL_PROGRAM, {"task"}, runtime::InstanceChannelKind,
            runtime::CommandText("activetask", ""),
            [](const std::string &answer) { return !answer.empty(); });
}
BENCHMARK(BM_OstrelStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);

// The design program with its empty frame: up once its channel (kind
// "brannick") answers, which it does from its event loop.
void BM_BrannickStart(benchmark::State &state) {
  TimeStart(state, BRANNICK_PROGRAM, {}, "brannick",
            "cmd=who;param=", [](const std::string &) { return true; });
}
BENCHMARK(BM_BrannickStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);

void BM_BareWindowStart(benchmark::State &state) {
  TimeStart(state, BARE_WINDOW_PROGRAM, {}, "barewindow", "who",
            [](const std::string &answer) { return answer == "ok"; });
}
BENCHMARK(BM_BareWindowStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Time("BM_OstrelStart");
  const double bare = reporter.Time("BM_BareWindowStart");
  if (ours > 0 && bare > 0)
    std::printf("start-up: Ostrel on the demo %.0f ms, a bare Qt window %.0f ms: %.2fx "
                "(aim within 1.5x)\n",
                ours, bare, ours / bare);
  const double design = reporter.Time("BM_BrannickStart");
  if (design > 0 && bare > 0)
    std::printf("start-up: Brannick's empty frame %.0f ms, a bare Qt window %.0f ms: %.2fx "
                "(aim within 1.5x)\n",
                design, bare, design / bare);
  const std::map<std::string, double> &cpu = FewestProcessorMs();
  auto cpuOf = [&cpu](const std::string &kind) {
    const auto found = cpu.find(kind);
    return found == cpu.end() ? -1.0 : found->second;
  };
  const double bareCpu = cpuOf("barewindow");
  const std::pair<std::string, const char *> programs[] = {
      {runtime::InstanceChannelKind, "Ostrel on the demo"}, {"brannick", "Brannick's empty frame"}};
  for (const auto &[kind, name] : programs)
    if (const double took = cpuOf(kind); took > 0 && bareCpu > 0)
      std::printf("start-up processor time: %s %.0f ms, a bare Qt window %.0f ms: %.2fx\n", name,
                  took, bareCpu, took / bareCpu);
  benchmark::Shutdown();
  return 0;
}
