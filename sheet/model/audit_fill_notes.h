// Filling instructions of a task's data reports, exported for the reporting
// units as a text file or as a word-processor document (.docx).
//
// Both forms list the reports in the task's order and, per report, the main
// data cells that carry an instruction, row by row and column by column.
// The text file is GBK with CR LF line ends; the document is a minimal
// WordprocessingML package (stored entries, UTF-8 XML). Both files are
// written beside their target and renamed over it, so a failed export
// leaves an existing file as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lib {
class IProgress;
}

namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace sheet::model {

inline constexpr const char *FillNotesTitle = "填报说明";
inline constexpr const char *FillNotesTextProgress = "导出结果保存为txt文本";
inline constexpr const char *FillNotesWordProgress = "填报说明保存为word文档";
inline constexpr const char *FillNotesExistText = "填报说明已存在，你确定要覆盖吗?";
inline constexpr const char *FillNotesSavedText = "已经成功存为";
inline constexpr const char *FillNotesViewText = ",要马上查看吗?";
inline constexpr const char *FillNotesWordFailedText = "本文件已在别处打开或此电脑未安装word!";
inline constexpr const char *FillNotesTextFilter = "文本文件（*.txt）";
inline constexpr const char *FillNotesWordFilter = "Word文档（*.docx）";
// The commands' captions ("填报说明导出TXT", "存为WORD").
inline constexpr const char *SaveNotesAsTextCaption = "填报说明导出TXT";
inline constexpr const char *SaveNotesAsWordCaption = "存为WORD";

struct TFillNote {
  std::string CellName; // "B3"
  std::string Title;    // the cell's detailed name, else its field name
  std::string Text;     // trimmed, line breaks removed
};

struct TReportFillNotes {
  std::string Name;
  std::string Alias;
  std::vector<TFillNote> Notes;
};

// The instructions of the reports given, in order; a report without any
// still has its entry.
std::vector<TReportFillNotes> CollectFillNotes(const std::vector<taskmodel::TReport *> &reports);

// The name chosen in the save dialog with the extension (".txt", ".docx")
// appended when it does not end in it already (ASCII case ignored). The
// name is otherwise kept as given: lower-casing it would change folder
// names on a case-sensitive file system.
std::string FillNotesFileName(std::string_view chosen, std::string_view extension);

// Write the file at the system path given; progress (may be null) steps per
// line or per cell and can stop the export (rtl::ECancelException).
void WriteNotesText(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    lib::IProgress *progress);
void WriteNotesWord(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    lib::IProgress *progress);

// What exporting asks of the person in front of it; the workbook's window
// shows the dialogs, tests answer from a script.
class INotesExportPrompts {
public:
  virtual ~INotesExportPrompts() = default;
  // The save dialog on the proposed system path, offering the filter's
  // files (its pattern is the extension's); empty when cancelled.
  virtual std::string ChooseSaveFile(const std::string &proposed, const std::string &filter,
                                     const std::string &extension) = 0;
  virtual bool AskYesNo(const std::string &text) = 0;
  virtual void ShowMessage(const std::string &text) = 0;
  // Hands the written file to the desktop.
  virtual void OpenFile(const std::string &path) = 0;
  // The progress of the writing (may be null).
  virtual lib::IProgress *Progress() { return nullptr; }
};

// The task's data reports' instructions as a text file or a document:
// the save dialog proposes the task name + "填报说明" on the desktop, an
// existing file is overwritten only when the user agrees, and the written
// file is offered for viewing. A stop asked in the progress ends quietly;
// a failed document shows its message, a failed text file raises.
void SaveNotesAsText(taskmodel::TTask &task, INotesExportPrompts &prompts);
void SaveNotesAsWord(taskmodel::TTask &task, INotesExportPrompts &prompts);

} // namespace sheet::model
