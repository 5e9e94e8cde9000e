// Brannick started to its shown frame (its channel answers) beside Ostrel
// started the same way, both without a task, offscreen.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "platform/win/local_channel.h"

namespace {

// Each iteration launches a program as a child process on Qt's offscreen platform, polls its local
// channel until it answers, and reports that span as the iteration's time. The two benchmarks
// differ only in the program's path and the prefix of its channel name. They share one scratch
// folder, named by process id and created on first use, which main removes after the last run.
std::filesystem::path &Scratch() {
  static std::filesystem::path dir = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("designer-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// Starts the program, waits until its channel answers (its frame is up),
// then closes it. The time to the answer is the iteration's.
void StartToFrame(benchmark::State &state, const char *program, const char *kind) {
  for (auto _ : state) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Both variables point into the scratch folder, which stays between iterations, so a later
    // start can find what an earlier one wrote there.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((Scratch() / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((Scratch() / "data").string()));
    process.setProcessEnvironment(env);
    // The clock is read before the launch, so creating the process counts too.
    const auto start = std::chrono::steady_clock::now();
    process.start(QString::fromUtf8(program), {});
    if (!process.waitForStarted()) {
      state.SkipWithError("the program did not start");
      return;
    }
    // The name ends in the child's process id, as in brannick.4321, which is known only once
    // waitForStarted has succeeded.
    const std::string name = std::string(kind) + "." + std::to_string(process.processId());
    bool up = false;
    while (!up && process.state() == QProcess::Running) {
      // A failed try is followed by a 2 ms pause, so the answer may be noticed that much late.
      up = win::SendLocalText(name, "cmd=who;param=", 1000).has_value();
      if (!up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto shown = std::chrono::steady_clock::now();
    // The value is in seconds, and it is set before the close message so that shutting down is not
    // counted.
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    win::SendLocalText(name, "close", 3000);
    if (!process.waitForFinished(20000))
      process.kill();
    if (!up) {
      state.SkipWithError("the frame never answered");
      return;
    }
  }
}

void BM_BrannickToFrame(benchmark::State &state) {
  StartToFrame(state, BRANNICK_PROGRAM, "brannick");
}
// UseManualTime makes the library use the time given to SetIterationTime instead of timing the
// loop body itself.
BENCHMARK(BM_BrannickToFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OstrelToFrame(benchmark::State &state) {
  StartToFrame(state, OSTREL_PROGRAM, "ostrel");
}
BENCHMARK(BM_OstrelToFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double brannick = reporter.Time("BM_BrannickToFrame");
  const double ostrel = reporter.Time("BM_OstrelToFrame");
  if (brannick > 0 && ostrel > 0)
    std::printf("Brannick to its frame / Ostrel to its frame, no task: %.2f (aim 1.5)\n",
                brannick / ostrel);
  benchmark::Shutdown();
  // With an error code the removal reports failure without throwing, so a leftover folder does not
  // change the exit status.
  std::error_code error;
  std::filesystem::remove_all(Scratch(), error);
  return 0;
}
