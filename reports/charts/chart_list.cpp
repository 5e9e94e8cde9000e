/*
 * Holds the open task's chart definitions and keeps them in step with their files. Load sets the
 * folder and fills the list, so it must run before a chart is saved, renamed or deleted;
 * TaskCharts sees to that when it attaches the list itself. Lookups, duplicate checks and proposed
 * names all go through ChartIndex and so share one rule for equal names. Changes touch the file
 * first and the list afterwards, so an exception from the file step leaves the list as it was.
 */
#include "reports/charts/chart_list.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task.h"

namespace reports {

// Destroys the definitions, so pointers and references obtained from Find, At or AddChart end
// here.
void TTaskCharts::Clear() {
  charts_.clear();
}

void TTaskCharts::Load(taskmodel::TTask &task) {
  charts_.clear();
  // Set before the listing, so charts can be added even when there is nothing to list. ChartFile
  // appends the name directly, so the path must end in a separator.
  folder_ = task.Paths().ChartPath();
  const auto entries = fs::ListDir(folder_, "*.cht");
  if (!entries)
    return;
  for (const fs::DirEntry &entry : *entries) {
    if (entry.isDirectory || !common::HasFileExt(entry.name, ".cht"))
      continue;
    auto chart = std::make_unique<TChatInfo>();
    chart->LoadFromFile(folder_ + entry.name);
    if (chart->Name.empty() || ChartIndex(chart->Name) >= 0)
      continue; // the same name but for case: the first file holds it
    charts_.push_back(std::move(chart));
  }
}

int TTaskCharts::ChartIndex(const std::string &name) const {
  for (std::size_t i = 0; i < charts_.size(); ++i)
    if (gbk::SameText(charts_[i]->Name, name))
      return static_cast<int>(i);
  return -1;
}

TChatInfo *TTaskCharts::Find(const std::string &name) {
  const int i = ChartIndex(name);
  return i < 0 ? nullptr : charts_[static_cast<std::size_t>(i)].get();
}

void TTaskCharts::SaveChart(const TChatInfo &chart) const {
  chart.SaveToFile(ChartFile(chart.Name));
}

// The name is not checked here; CheckNewChartName is for that. The returned reference stays valid
// while the list grows, because the list holds pointers.
TChatInfo &TTaskCharts::AddChart(std::unique_ptr<TChatInfo> chart) {
  SaveChart(*chart);
  charts_.push_back(std::move(chart));
  return *charts_.back();
}

void TTaskCharts::DeleteChart(const std::string &name) {
  const int i = ChartIndex(name);
  if (i < 0)
    return;
  // The path comes from the stored spelling and not from the argument: deleting "SALES" removes
  // "Sales.cht".
  const std::string file = ChartFile(charts_[static_cast<std::size_t>(i)]->Name);
  if (fs::FileExists(file))
    fs::DeleteFile(file);
  charts_.erase(charts_.begin() + i);
}

void TTaskCharts::RenameChart(int i, const std::string &newName) {
  TChatInfo &chart = At(i);
  const std::string oldName = chart.Name;
  // Work on a copy: the listed chart takes its new name only at the end, after the file steps have
  // succeeded.
  TChatInfo renamed = chart;
  renamed.Name = newName;
  if (gbk::SameText(oldName, newName)) {
    // One file: rewrite it, then give it the new spelling.
    renamed.SaveToFile(ChartFile(oldName));
    if (oldName != newName)
      fs::RenameFile(ChartFile(oldName), ChartFile(newName));
  } else {
    SaveChart(renamed);
    if (fs::FileExists(ChartFile(oldName)))
      fs::DeleteFile(ChartFile(oldName));
  }
  chart.Name = newName;
}

std::string TTaskCharts::ProposedChartName() const {
  std::string name = "统计图";
  for (int n = 1; ChartIndex(name) >= 0; ++n)
    name = "统计图" + std::to_string(n);
  return name;
}

std::string BadChartNameText(const std::string &name) {
  return name + "不合法,名称中不能包含以下字符\r\n/\\:*?\"<>|!";
}

std::string TTaskCharts::CheckNewChartName(const std::string &name, int self) const {
  if (!common::IsValidFileName(name))
    return BadChartNameText(name);
  const int found = ChartIndex(name);
  // Finding the chart itself is no clash, so chart 2 may change from "sales" to "Sales".
  if (found < 0 || found == self)
    return {};
  if (self < 0)
    return "此统计图已经存在！";
  return "统计图:\"" + name + "\"已存在!";
}

TTaskCharts &TaskCharts(taskmodel::TTask &task) {
  if (auto *charts = dynamic_cast<TTaskCharts *>(task.Attachment(TTaskCharts::kAttachmentName)))
    return *charts;
  auto made = std::make_unique<TTaskCharts>();
  made->Load(task);
  // The reference is taken before ownership moves to the task; the object itself stays where it
  // is.
  TTaskCharts &charts = *made;
  task.AddAttachment(std::move(made));
  return charts;
}

void InstallChartAttachment() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  taskmodel::RegisterTaskAttachment([] { return std::make_unique<TTaskCharts>(); });
}

} // namespace reports
