// Batch calculation runs plain arithmetic formulas over numbers; the text
// evaluator must leave the same tables and check results behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "samples/builder/task_builder.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport;
using namespace samples::builder;

// Turns a message shown during calculation into a test failure. ADD_FAILURE does not stop the run,
// so the remaining units are still calculated and compared.
class BatchNumbersSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    ADD_FAILURE() << caption << ": " << text;
  }
};

// Numbers of every shape a return holds: empty, zero, whole, with up to
// five places (halves at each), negative, large.
std::string RandomNumberText(std::mt19937 &random) {
  // Both distributions draw from the caller's engine, so successive calls on one engine give the
  // successive cells of a return.
  std::uniform_int_distribution<int> shape(0, 9);
  std::uniform_int_distribution<long long> digits(0, 999999999);
  const long long n = digits(random);
  switch (shape(random)) {
  case 0:
    return "";
  case 1:
    return "0";
  case 2:
    return std::to_string(n % 1000);
  case 3:
    // Gives "-0.0" when n is a multiple of 100000, so a zero with a minus sign can turn up too.
    return "-" + std::to_string(n % 100000) + "." + std::to_string(n % 10);
  case 4:
    return std::to_string(n % 1000) + ".5";
  case 5:
    // Adding 10000 and cutting the first digit keeps the leading zeros of a four-digit group. For
    // n = 123456789 the group is 76789 cut to "6789", and the text is "89.67895".
    return std::to_string(n % 100) + "." + std::to_string(10000 + n % 90000).substr(1) + "5";
  case 6:
    // Joins two runs of digits for up to twelve whole places: 123456789 gives "123456789789.25".
    return std::to_string(n) + std::to_string(n % 1000) + ".25";
  case 7:
    return "0.00" + std::to_string(n % 10) + "5";
  default:
    return std::to_string(n % 100000) + "." + std::to_string(10 + n % 90);
  }
}

// The same numbers for a return in every build of the task.
std::mt19937 ReturnRandom(unsigned seed, const BuiltReport &report, const BuiltUnit &unit,
                          const std::string &bbq) {
  // The engine depends only on the seed, report, unit and period, not on the order in which
  // returns are built. std::hash promises equal results only within one run of the program, which
  // is enough here because both builds are made in the same test.
  std::seed_seq seq{seed,
                    static_cast<unsigned>(std::hash<std::string>()(report.name + unit.code + bbq))};
  return std::mt19937(seq);
}

// The demo's reports, their numeric cells filled at random.
BuiltTask RandomDemoTask(unsigned seed) {
  BuiltTask task = DemoTask();
  // Copied before task.values is replaced below, since the new function still calls the demo's own
  // one for the cells that are not numeric.
  const BuiltValues demo = task.values;
  task.values = [demo, seed](const BuiltReport &report, const BuiltUnit &unit,
                             const std::string &bbq) {
    std::vector<std::string> values = demo(report, unit, bbq);
    std::mt19937 random = ReturnRandom(seed, report, unit, bbq);
    // Stops at the shorter of the two lists, so a return with fewer values than its report has
    // rows keeps its length.
    for (std::size_t i = 0; i < values.size() && i < report.rows.size(); ++i)
      if (report.rows[i].type == taskmodel::dtNumeric)
        values[i] = RandomNumberText(random);
    return values;
  };
  return task;
}

BuiltCell NumberCell(int dec, const std::string &formula = {}) {
  return {"n", taskmodel::dtNumeric, 18, dec, formula, {}};
}

// A larger task whose formulas use every operator the numbers run and
// some they do not, over cells of 0 to 4 places, whole-number cells and
// another report's cells.
BuiltTask RandomFormulaTask(unsigned seed, int units) {
  BuiltTask task;
  task.name = "Mix";
  task.caption = "混合公式";
  BuiltReport list{"FMB", "单位表", taskmodel::rkFixed, {}, {}};
  list.rows = {{"单位名称", taskmodel::dtChar, 40, 0, {}, {}}};
  BuiltReport inputs{"SRB", "输入表", taskmodel::rkFixed, {}, {}};
  inputs.rows = {NumberCell(2), NumberCell(0), NumberCell(4),
                 NumberCell(1), NumberCell(3), {"i", taskmodel::dtInteger, 8, 0, {}, {}}};
  BuiltReport mix{"JSB", "计算表", taskmodel::rkFixed, {}, {}};
  // The first row is B2, so the sum B4+B5+B6+B7+B8 stands in the eighth row, B9, which the first
  // check compares with B4. Adding or moving a row shifts the names that later formulas and checks
  // use. B3 may be empty or zero, so B2/B3 also puts division by zero before both evaluators. The
  // formula that compares SRB->B2 with itself adds 1, 2 or 4 for each comparison that holds, so
  // its result tells which ones did.
  mix.rows = {NumberCell(2),
              NumberCell(3),
              NumberCell(2, "B2*3-B3/7+SRB->B4"),
              NumberCell(0, "SRB->B2*SRB->B3+SRB->B5"),
              NumberCell(2, "IF(B2>B3,B2,B4)"),
              NumberCell(4, "B2/B3"),
              NumberCell(1, "IF(!(B2<B3),B4+0.05,B5*1.5)"),
              NumberCell(2, "B4+B5+B6+B7+B8"),
              NumberCell(0, "IF(SRB->B2<=SRB->B3,1,0)+SRB->B7"),
              NumberCell(3, "ROUND(B2,1)+B3"),
              NumberCell(2, "IF(B2=B3,B9,B6)"),
              NumberCell(8, "-B2*0.000001/3"),
              NumberCell(3, "SRB->B3*0+1000-B2*0"),
              NumberCell(0, "IF(SRB->B2>SRB->B2,1,0)+IF(SRB->B2<SRB->B2,2,0)+IF(SRB->B2="
                            "SRB->B2,4,0)"),
              {"i", taskmodel::dtInteger, 10, 0, "B2*B3", {}}};
  mix.checks = {{"B9>=B4", "合计检查"},
                {"B2<>B3", "相等检查"},
                {"!(B2<B3)", "逻辑检查"},
                {"B6+B7<=B2*10", "范围检查"}};
  task.reports = {list, inputs, mix};
  // Counting from 100000 keeps the codes equally long: unit 0 is 33010100000 and unit 119 is
  // 33010100119.
  for (int u = 0; u < units; ++u)
    task.units.push_back({"33010" + std::to_string(100000 + u), "单位" + std::to_string(u), ""});
  task.periods = {"202411--"};
  task.values = [seed](const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq) {
    std::mt19937 random = ReturnRandom(seed, report, unit, bbq);
    std::vector<std::string> values;
    // Cells with a formula get a starting value as well, not just the input cells.
    for (const BuiltCell &cell : report.rows)
      values.push_back(cell.type == taskmodel::dtChar      ? unit.name
                       : cell.type == taskmodel::dtInteger ? std::to_string(random() % 2000)
                                                           : RandomNumberText(random));
    return values;
  };
  return task;
}

std::string FileBytes(const std::filesystem::path &file) {
  // Binary mode keeps line-end translation from hiding a difference between files.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of the folder by its path inside it.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = FileBytes(entry.path());
  return files;
}

// Builds the task, calculates and checks every period's units with
// numbers on or off; the failed levels by unit and period.
std::map<std::string, std::string> CalculateTask(const std::filesystem::path &parent,
                                                 const BuiltTask &built, bool numbers,
                                                 std::filesystem::path &folder) {
  // Declared before the host, which holds its address, so it is destroyed after it. The host is
  // gone by the time the caller reads the folder.
  BatchNumbersSink sink;
  folder = BuildTask(parent, built);
  std::map<std::string, std::string> failed;
  CalcTaskHost host(folder, &sink, taskmodel::MainDataSetName);
  host.task->SetAuditScope(2);
  host.calc->UseNumericForms = numbers;
  // Most of the formulas run over numbers.
  int forms = 0, formulas = 0;
  for (int i = 0; i < host.task->DataReports.Count(); ++i)
    if (taskmodel::TReport *report =
            taskmodel::FileReportOf(*host.task, host.task->DataReports.Name(i)))
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (!cell->FormulaHz.empty()) {
          ++formulas;
          forms +=
              calc::TokenizeCompiledFormula(host.calc->Adapter(*report), cell->FormulaHz).Numeric !=
              nullptr;
        }
  // More than two thirds must have a numeric form, or the comparison would mostly set the text
  // evaluator against itself. Of the 13 formulas in the mixed task 9 are enough (27 > 26) and 8
  // are not (24). A task without formulas fails too.
  EXPECT_GT(forms * 3, formulas * 2);
  for (const std::string &period : built.periods)
    host.calc->CalculateUnits(period, [&] {
      // The semicolon after each report keeps its place in the text, so a level failed in one
      // report cannot pass for the same level in another.
      std::string levels;
      for (int i = 0; i < host.task->DataReports.Count(); ++i)
        if (taskmodel::TReport *report =
                taskmodel::FileReportOf(*host.task, host.task->DataReports.Name(i));
            report && report->Kind == taskmodel::rkFixed)
          levels += host.audit->AuditReport(*report, true) + ";";
      // Units without failed levels are stored as well, so the two maps also show whether both
      // runs visited the same units.
      failed[period + host.calc->Context().CurrentKey().UnitCode] = levels;
    });
  return failed;
}

TEST(BatchNumbersTest, NumbersAndTextsLeaveTheSameTablesAndChecks) {
  const std::vector<BuiltTask> tasks = {RandomDemoTask(7), RandomFormulaTask(11, 120),
                                        RandomFormulaTask(12, 120)};
  for (const BuiltTask &built : tasks) {
    SCOPED_TRACE(built.name);
    // Each run calculates in its own fresh build, so neither starts from the other's results.
    TempDir texts, numbers;
    std::filesystem::path textFolder, numberFolder;
    const auto textChecks = CalculateTask(texts.path(), built, false, textFolder);
    const auto numberChecks = CalculateTask(numbers.path(), built, true, numberFolder);
    EXPECT_EQ(numberChecks, textChecks);
    const auto textFiles = FolderFiles(textFolder);
    const auto numberFiles = FolderFiles(numberFolder);
    // With equal counts, finding each text file's name among the number files proves the sets of
    // names equal. A missing name makes at() throw.
    ASSERT_EQ(numberFiles.size(), textFiles.size());
    // Compared inside EXPECT_TRUE so that a failure prints the file name and not the bytes of two
    // whole tables.
    for (const auto &[name, bytes] : textFiles)
      EXPECT_TRUE(numberFiles.at(name) == bytes) << name;
  }
}

} // namespace
