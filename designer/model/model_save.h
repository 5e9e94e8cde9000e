// Writing a task all or nothing: every file of a save is built first and
// goes to a temporary file beside its place; only then are they renamed
// over the old ones. When a rename fails, the files replaced already get
// their old bytes back (a file that was not there is removed), so a failed
// save leaves the task as it was.
//
// The files the runtime's owners keep beside the task (the analysis-sheet
// index and the other side files of task_side_files.h) join the same set.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace fs {
class AtomicFile;
}

namespace designer::model {

class TRpProject;

inline constexpr const char *SaveTaskCaption = "保存任务";
inline constexpr const char *SaveQuestionCaption = "保存";
inline constexpr const char *NoAutoSumSheetText = "任务中至少应有一张报表被设置为\"自动汇总\"。";
inline constexpr const char *InfoSheetCountText = "任务至少要指定一张信息表！";
inline constexpr const char *CalcItemsInvalidText = "任务计算指标非法！";
inline constexpr const char *AuditDetailInvalidText = "任务审核明细表定义非法！";
inline constexpr const char *ForceSaveText = "要强行保存吗？";
inline constexpr const char *FormulasMissingText = "公式检查部分未安装，不能检查任务！";
inline constexpr const char *SaveInitText = "正在初始化...";
inline constexpr const char *SaveCheckText = "正在检查合法性...";
inline constexpr const char *SaveCycleText = "正在检查表间公式循环引用......";
inline constexpr const char *SaveSheetsText = "正在保存报表";
inline constexpr const char *SheetStructureInvalidText = "结构定义非法!";
inline constexpr const char *CalcItemTitle = "计算指标";

class TTaskFileSet {
public:
  TTaskFileSet();
  ~TTaskFileSet();
  TTaskFileSet(const TTaskFileSet &) = delete;
  TTaskFileSet &operator=(const TTaskFileSet &) = delete;

  // The file's new bytes, written to its temporary file at once; raises
  // the system's message when that cannot be made.
  void Add(const std::string &path, const std::string &bytes);
  // Renames every temporary file over its file; on a failure the files
  // replaced already are put back and the failure raised.
  void Commit();

private:
  struct TEntry {
    std::string Path;
    std::unique_ptr<fs::AtomicFile> File;
  };
  std::vector<TEntry> entries_;
};

} // namespace designer::model
