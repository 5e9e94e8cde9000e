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

class IProgress;

namespace shareapi {
class TReport;
}

namespace sheet {

inline constexpr const char *FillNotesTitle = "填报说明";
inline constexpr const char *FillNotesTextProgress = "导出结果保存为txt文本";
inline constexpr const char *FillNotesWordProgress = "填报说明保存为word文档";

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
std::vector<TReportFillNotes> CollectFillNotes(const std::vector<shareapi::TReport *> &reports);

// The name chosen in the save dialog with the extension (".txt", ".docx")
// appended when it does not end in it already (ASCII case ignored). The
// name is otherwise kept as given: lower-casing it would change folder
// names on a case-sensitive file system.
std::string FillNotesFileName(std::string_view chosen, std::string_view extension);

// Write the file at the system path given; progress (may be null) steps per
// line or per cell and can stop the export (rtl::ECancelException).
void WriteNotesText(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    IProgress *progress);
void WriteNotesWord(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    IProgress *progress);

} // namespace sheet
