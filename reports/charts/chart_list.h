// The open task's chart definitions: every "*.cht" directly in the task's
// "_Chart\" folder, loaded at each opening (a task attachment).
//
// Names keep the file's spelling, and names that differ only in letter
// case are one name: lookups ignore ASCII case, and of two files spelt
// alike but for case only the first in name order is loaded. Files are
// written whole (temporary file, then rename); a rename writes the new
// file before it removes the old one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/charts/chart_info.h"
#include "taskmodel/task/task_attachments.h"

namespace taskmodel {
class TTask;
}

namespace reports {

class TTaskCharts : public taskmodel::TTaskAttachment {
public:
  static constexpr const char *kAttachmentName = "charts";

  std::string Name() const override { return kAttachmentName; }
  void Clear() override;
  void Load(taskmodel::TTask &task) override;

  int Count() const { return static_cast<int>(charts_.size()); }
  TChatInfo &At(int i) { return *charts_.at(static_cast<std::size_t>(i)); }
  // Index of the chart of that name, ignoring ASCII case; -1 when none.
  int ChartIndex(const std::string &name) const;
  TChatInfo *Find(const std::string &name);

  const std::string &Folder() const { return folder_; }
  std::string ChartFile(const std::string &name) const { return folder_ + name + ".cht"; }

  // Writes the chart to its file.
  void SaveChart(const TChatInfo &chart) const;
  // Writes the chart under its Name and takes it into the list.
  TChatInfo &AddChart(std::unique_ptr<TChatInfo> chart);
  // Removes the chart from the list and deletes its file.
  void DeleteChart(const std::string &name);
  // Renames chart i: its file under the new name is written first, then
  // the old file goes. The caller has checked the name (CheckNewChartName).
  void RenameChart(int i, const std::string &newName);

  // "统计图", then "统计图1", "统计图2", ... whichever no chart has.
  std::string ProposedChartName() const;
  // The refusal of a name for a chart (empty when it is accepted): not a
  // file name, or the name of another chart than `self` (-1: a new one).
  std::string CheckNewChartName(const std::string &name, int self) const;

private:
  std::string folder_;
  std::vector<std::unique_ptr<TChatInfo>> charts_;
};

// The task's charts (attached and loaded on first use when the program did
// not register the attachment).
TTaskCharts &TaskCharts(taskmodel::TTask &task);
// Every task made afterwards loads its charts when it opens. Once per program.
void InstallChartAttachment();

// "<name>不合法,名称中不能包含以下字符\r\n/\:*?"<>|!"
std::string BadChartNameText(const std::string &name);

} // namespace reports
