// Printing fixtures: a table of records in memory standing for a
// variable-length report's rows, a task that hands it out, a builder task
// opened through the task model, and the pages of a printed PDF as
// pdftotext reads them.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QString>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/print/print_layout.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/run_command.h"

namespace printtest {

using TPrintRecord = std::map<std::string, std::string>;

class PrintFakeTable : public sheet::model::IPrintTable {
public:
  std::vector<TPrintRecord> Records;
  std::string Tag = "MainIndex";
  std::vector<std::string> TagsSet;
  long Pos = 0; // 0-based; Records.size() at the end

  void First() override { Pos = 0; }
  long SkipBy(long n) override {
    const long target = std::min<long>(Pos + n, static_cast<long>(Records.size()));
    const long moved = target - Pos;
    Pos = target;
    return moved;
  }
  bool AtEnd() const override { return Pos >= static_cast<long>(Records.size()); }
  long RecordNumber() const override { return AtEnd() ? -1 : Pos + 1; }
  bool GotoRecNo(long recNo) override {
    if (recNo < 1 || recNo > static_cast<long>(Records.size()))
      return false;
    Pos = recNo - 1;
    return true;
  }
  long CountRecords() override { return static_cast<long>(Records.size()); }
  std::string FieldText(std::string_view field) override {
    if (AtEnd())
      return std::string();
    auto it = Records[static_cast<std::size_t>(Pos)].find(std::string(field));
    return it == Records[static_cast<std::size_t>(Pos)].end() ? std::string() : it->second;
  }
  std::string TagName() const override { return Tag; }
  void SetTag(const std::string &tag) override {
    Tag = tag;
    TagsSet.push_back(tag);
  }
};

class PrintFakeTask : public sheet::model::IPrintTask {
public:
  std::map<const taskmodel::TReport *, PrintFakeTable *> Tables;
  bool Empty = false;
  bool PageNumbers = false;
  int JobsBegun = 0, JobsEnded = 0;
  sheet::model::IPrintTable *PlanarTable(taskmodel::TReport &report) override {
    auto it = Tables.find(&report);
    return it == Tables.end() ? nullptr : it->second;
  }
  bool PrintEmptyForms() const override { return Empty; }
  bool DynamicPageNumber() const override { return PageNumbers; }
  void BeginPrintJob() override { ++JobsBegun; }
  void EndPrintJob() override { ++JobsEnded; }
};

// The pages of a PDF as GBK texts, laid out as they print.
inline std::vector<std::string> PdfPages(const std::string &pdf) {
  const std::string utf8 = testsupport::RunCommandOutput("pdftotext -layout '" + pdf + "' -");
  // A glyph that CJK fonts share between a radical and a character reads
  // back as the radical: fold those to the characters.
  QString text;
  for (QChar c : QString::fromUtf8(utf8)) {
    if (c.unicode() == 0x2EDA)
      text += QChar(0x9875);                                 // 页
    else if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF) // Kangxi radicals
      text += QString(c).normalized(QString::NormalizationForm_KC);
    else
      text += c;
  }
  std::vector<std::string> pages;
  std::string page;
  for (char c : gbk::FromQString(text)) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  return pages;
}

inline bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The line of the page holding the label, else empty.
inline std::string LineWith(const std::string &page, const std::string &label) {
  std::size_t start = 0;
  while (start < page.size()) {
    std::size_t end = page.find('\n', start);
    if (end == std::string::npos)
      end = page.size();
    const std::string line = page.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, std::regex(label + "( |$)")))
      return line;
    start = end + 1;
  }
  return std::string();
}

// A builder task written into a folder and opened.
struct OpenedBuiltTask {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  OpenedBuiltTask(const std::filesystem::path &parent, const samples::builder::BuiltTask &built) {
    const auto folder = samples::builder::BuildTask(parent, built);
    task.OpenFolder(fs::FromNative(folder.string()), true);
  }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(task, name);
  }
};

// A fixed report of `rows` numeric rows labelled "项目<n>".
inline samples::builder::BuiltReport RowsReport(const std::string &name, int rows) {
  samples::builder::BuiltReport report{name, "资产负债表", taskmodel::rkFixed, {}, {}};
  for (int i = 0; i < rows; ++i)
    report.rows.push_back({"项目" + std::to_string(i + 1)});
  return report;
}

inline samples::builder::BuiltTask PrintTask(std::vector<samples::builder::BuiltReport> reports) {
  samples::builder::BuiltTask task;
  task.name = "PRINTING";
  task.caption = "打印测试";
  task.reports.push_back(
      {"DWXX", "单位信息", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0}}, {}});
  for (auto &report : reports)
    task.reports.push_back(std::move(report));
  return task;
}

} // namespace printtest
