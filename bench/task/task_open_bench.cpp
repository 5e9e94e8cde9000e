// Opening the parameters of a task of 200 reports (its TASK.PRJ) beside
// reading the file's bytes. The parse of the file's items into the task's
// parameters must stay within twice the reading of the same bytes; that
// ratio is printed with its limit. The whole opening (reading the file, the
// parse, the option record, periods, registration, the resource folder's
// code files, attachments) is printed beside the same bytes without a
// limit: besides the file it looks up its folders and an option file and
// lists two folders (the resource folder for its code files, the task
// folder for recode journals left by a stopped program), some twenty file
// calls against the bytes' five, and the parse alone takes about twice the
// reading. A row beside it shows what the opening takes over that
// file-system floor (the bytes and the two listings), also without a limit.
//
// The calculated items are made the first time something asks for them,
// not at opening: a row without a limit shows the opening followed by
// asking for them, so that their cost shows where it went. The other rows
// break the opening down: the parse against a plain loop that makes each of
// the file's NUL-ended strings a std::string (limit one and a half), and
// the task reading those bytes into its parameters and option record. The
// ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/new_program.h"
#include "bench/ratio_reporter.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/streams.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kReports = 200;

// A task folder whose TASK.PRJ lists 200 reports with a calculated item,
// a related task and a report group per ten reports, written by the
// task's own writer; removed at exit.
struct TaskFolder {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("task_open_bench_" + std::to_string(::getpid()) + ".QRP");
  std::string taskFile;
  TaskFolder() {
    std::filesystem::create_directories(folder);
    taskFile = fs::FromNative((folder / "TASK.PRJ").string());
    taskmodel::TTask task;
    task.TaskName = "BENCH";
    task.TaskCaption = "二百张报表的任务";
    task.UnitReportName = "R0";
    task.UnitNameCell = "B2";
    for (int i = 0; i < kReports; ++i) {
      std::string name = "R" + std::to_string(i);
      task.DataReports.Add(name);
      taskmodel::TCalcItem item;
      item.Name = "ZB" + std::to_string(i);
      item.Formula = name + "->A1+" + name + "->B2";
      item.Compiled = std::string("\x01") + name +
                      "\x01"
                      "A1"
                      "\x01"
                      "+";
      item.Group = "默认分组";
      task.CalcItems.push_back(item);
      if (i % 10 == 0) {
        task.RelatedTasks.Items.push_back({"{" + std::to_string(i) + "}", name, "任务\t1"});
        auto group = std::make_unique<taskmodel::TRpfGroup>("分组" + std::to_string(i));
        group->Option(3)->Filter = {"[A1]>0", "\x01"
                                              "A1\x01"
                                              "0\x01>"};
        task.ReportGroups.push_back(std::move(group));
      }
    }
    for (int i = 0; i < 40; ++i)
      task.OptionText += "Key" + std::to_string(i) + "=value " + std::to_string(i) + ";";
    task.SaveToFile(taskFile);
  }
  ~TaskFolder() { std::filesystem::remove_all(folder); }
};

const TaskFolder &Folder() {
  static const TaskFolder folder;
  return folder;
}

void BM_ReadTaskFileBytes(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  for (auto _ : state)
    benchmark::DoNotOptimize(fs::ReadFile(path));
}

// The parse of the file's items: the bytes of TASK.PRJ, once read, parsed
// from a memory stream into a task header.
void BM_ParseTaskFile(benchmark::State &state) {
  std::string bytes = *fs::ReadFile(Folder().taskFile);
  rtl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  for (auto _ : state) {
    stream.SetPosition(0);
    taskmodel::TTaskHeader header;
    taskmodel::ReadTaskHeader(stream, header, nullptr);
    benchmark::DoNotOptimize(header.ReportNames.Count());
  }
}

// The plain loop: every NUL-ended piece of the bytes made a std::string in
// a vector, freed again as a header is.
void BM_MakeTaskFileStrings(benchmark::State &state) {
  std::string bytes = *fs::ReadFile(Folder().taskFile);
  for (auto _ : state) {
    std::vector<std::string> strings;
    std::string_view rest(bytes);
    for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos;
         rest.remove_prefix(end + 1))
      strings.emplace_back(rest.substr(0, end));
    benchmark::DoNotOptimize(strings.size());
  }
}

// What the task does with those bytes: the parse, then the option text read
// into the option record and the report list made.
void BM_ReadTaskParameters(benchmark::State &state) {
  std::string bytes = *fs::ReadFile(Folder().taskFile);
  rtl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  taskmodel::TTask task;
  for (auto _ : state) {
    stream.SetPosition(0);
    task.ReadHeader(stream);
    benchmark::DoNotOptimize(task.DataReports.Count());
  }
}

// The file-system floor of an opening: the bytes read as above, and the
// two folders the opening lists read in a plain loop.
void BM_ReadTaskFileAndListFolders(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  const std::string taskFolder = Folder().folder.string();
  const std::string resourceFolder = (Folder().folder / "_Resource").string();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fs::ReadFile(path));
    for (const std::string *folder : {&resourceFolder, &taskFolder}) {
      std::size_t names = 0;
      if (DIR *dir = opendir(folder->c_str())) {
        while (readdir(dir) != nullptr)
          ++names;
        closedir(dir);
      }
      benchmark::DoNotOptimize(names);
    }
  }
}

void BM_OpenTaskParameters(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  for (auto _ : state) {
    taskmodel::TTask task;
    task.Open(path, false);
    benchmark::DoNotOptimize(task.DataReports.Count());
  }
}

// The opening, then the calculated items asked for, as the first
// calculation or formula editor does.
void BM_OpenTaskAndAskForCalcItems(benchmark::State &state) {
  const std::string &path = Folder().taskFile;
  for (auto _ : state) {
    taskmodel::TTask task;
    task.Open(path, false);
    benchmark::DoNotOptimize(task.CalcItems.size());
  }
}

// A new program that opens the task's parameters and ends, beside one that
// only reads the file's bytes: what a program pays for its first opening
// (the name order's table, the folders' resolution) shows in their ratio.
constexpr const char *kOpenOnceArg = "--open-task-once";
constexpr const char *kReadOnceArg = "--read-task-once";

void BM_NewProgramReadsTaskFile(benchmark::State &state) {
  RunNewProgram(state, {kReadOnceArg, Folder().taskFile});
}

void BM_NewProgramOpensTask(benchmark::State &state) {
  RunNewProgram(state, {kOpenOnceArg, Folder().taskFile});
}

// The child's part: one reading or opening, then the end.
int RunOnce(const std::string &mode, const std::string &path) {
  if (mode == kReadOnceArg)
    return fs::ReadFile(path) ? 0 : 1;
  taskmodel::TTask task;
  task.Open(path, false);
  return task.DataReports.Count() == kReports ? 0 : 1;
}

} // namespace

// Ten short runs each, interleaved at random so that a busy machine slows
// the peer and the parse alike; the fastest run of each counts.
BENCHMARK(BM_ReadTaskFileBytes)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(10);
BENCHMARK(BM_ParseTaskFile)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(10);
BENCHMARK(BM_MakeTaskFileStrings)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(10);
BENCHMARK(BM_ReadTaskParameters)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(10);
BENCHMARK(BM_ReadTaskFileAndListFolders)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1)
    ->Repetitions(10);
BENCHMARK(BM_OpenTaskParameters)->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(10);
BENCHMARK(BM_OpenTaskAndAskForCalcItems)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.1)
    ->Repetitions(10);
BENCHMARK(BM_NewProgramReadsTaskFile)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_NewProgramOpensTask)->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5);

int main(int argc, char **argv) {
  if (argc == 3 && (std::string(argv[1]) == kOpenOnceArg || std::string(argv[1]) == kReadOnceArg))
    return RunOnce(argv[1], argv[2]);
  InitializeInterleaved(argc, argv);
  Folder();
  // A clerk opens a task whose folders have stood for a while: folder
  // listings of the last seconds' changes are not kept by an opening.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double read = reporter.Time("BM_ReadTaskFileBytes");
  double parse = reporter.Time("BM_ParseTaskFile");
  double strings = reporter.Time("BM_MakeTaskFileStrings");
  double parameters = reporter.Time("BM_ReadTaskParameters");
  double open = reporter.Time("BM_OpenTaskParameters");
  if (strings > 0 && parse > 0)
    std::printf("parsing TASK.PRJ / making its strings in a plain loop: %.2f (limit 1.5)\n",
                parse / strings);
  if (read > 0 && parse > 0)
    std::printf("parsing TASK.PRJ / reading its bytes: %.2f (limit 2)\n", parse / read);
  if (read > 0 && strings > 0)
    std::printf("making its strings in a plain loop / reading its bytes: %.2f\n", strings / read);
  if (read > 0 && parameters > 0)
    std::printf("reading the task's parameters and options / reading the bytes: %.2f\n",
                parameters / read);
  const double floor = reporter.Time("BM_ReadTaskFileAndListFolders");
  if (read > 0 && open > 0)
    std::printf("opening the task's parameters / reading the same bytes: %.2f\n", open / read);
  if (floor > 0 && open > 0)
    std::printf("opening the task's parameters / reading the bytes and listing its two folders: "
                "%.2f\n",
                open / floor);
  const double withItems = reporter.Time("BM_OpenTaskAndAskForCalcItems");
  if (read > 0 && withItems > 0)
    std::printf("opening the task's parameters and asking for its calculated items / reading "
                "the same bytes: %.2f\n",
                withItems / read);
  const double newRead = reporter.Time("BM_NewProgramReadsTaskFile");
  const double newOpen = reporter.Time("BM_NewProgramOpensTask");
  if (newRead > 0 && newOpen > 0)
    std::printf("a new program opening the task / a new program reading its bytes: %.2f\n",
                newOpen / newRead);
  return 0;
}
