/*
 * Gathers the notes filled in on the data cells of a task's reports and exports them as plain text
 * or as a minimal Word document. Both public commands run one routine: it asks for the target
 * file, collects the notes, writes the file and offers to open it. Collecting is kept apart from
 * writing, so the two writers see only plain structs and never touch a report. Progress is
 * announced as a total first and then stepped through, so the count and the writers' loops must
 * agree.
 */
#include "sheet/model/audits/report_fill_notes.h"

#include "common/archive/stored_zip.h"
#include "common/text/numeral_text.h"
#include "common/text/text_escapes.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/desktop/desktop_files.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace sheet::model {

using namespace taskmodel;

namespace {

void StartProgress(lib::IProgress *progress, const char *message, int count) {
  if (!progress)
    return;
  progress->SetMessage(message);
  progress->SetRange(0, count, 1, 0);
}

// One step for a report's heading and one for each of its notes: a report with 3 notes counts 4, a
// report without notes counts 1. WriteNotesText and WriteNotesWord step in this same pattern.
int NoteCount(const std::vector<TReportFillNotes> &reports) {
  int count = 0;
  for (const TReportFillNotes &report : reports)
    count += 1 + static_cast<int>(report.Notes.size());
  return count;
}

// Empty text gives an empty paragraph, which the Word writer uses as a blank line. The text is
// converted to UTF-8 because the part declares that encoding, and xml:space="preserve" keeps
// leading and repeated spaces that a reader could otherwise drop.
std::string Paragraph(std::string_view gbkText, bool bold) {
  if (gbkText.empty())
    return "<w:p/>";
  return std::string("<w:p><w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") +
         "<w:t xml:space=\"preserve\">" + common::MarkupEscape(gbk::ToUtf8(gbkText)) +
         "</w:t></w:r></w:p>";
}

// The override must name the same part that PackageRels points to and that WriteNotesWord adds to
// the package; move one and all three have to move.
const char *ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char *PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";

// The content is written in one piece before Commit, so nothing is committed when Write throws.
void WriteFile(const std::string &path, const std::string &bytes) {
  fs::AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

} // namespace

// Null reports are skipped, but a report without notes still gets an entry, so both writers print
// its heading with nothing below it. Notes come row by row, then column by column.
std::vector<TReportFillNotes> CollectFillNotes(const std::vector<TReport *> &reports) {
  std::vector<TReportFillNotes> result;
  for (TReport *report : reports) {
    if (!report)
      continue;
    TReportFillNotes entry{report->Name, report->Alias, {}};
    for (int row = 0; row < report->RowCount; ++row)
      for (int col = 0; col < report->ColCount; ++col) {
        if (!report->IsMainCellAt(row, col))
          continue;
        TMainCell *main = report->CellAt(row, col)->MainCell();
        if (!main || main->IsLabel() || !main->Data)
          continue;
        const TDataCell &cell = *main->Data;
        const rtl::TStringList &note = cell.Extras().Note;
        std::string joined;
        for (int i = 0; i < note.Count(); ++i)
          joined += (i ? "\r\n" : "") + note[i];
        // The line breaks put in above go away again here, so a note fills a single line of the
        // text file. A note made of blanks only ends up empty and is left out.
        const std::string text = WithoutBytes(rtl::Trim(joined), "\r\n");
        if (text.empty())
          continue;
        // The title is the detail name when there is one, else the cell's title or field name.
        // Only the Word writer prints it.
        entry.Notes.push_back({common::CellNameAt(row, col),
                               cell.DetailName.empty() ? cell.TitleOrFieldName() : cell.DetailName,
                               text});
      }
    result.push_back(std::move(entry));
  }
  return result;
}

// The end of the name is compared without regard to case: "notes.TXT" stays as it is, while
// "notes" becomes "notes.txt". The length test comes first because the start of the substring
// would wrap below zero for a name shorter than the extension.
std::string FillNotesFileName(std::string_view chosen, std::string_view extension) {
  std::string name(chosen);
  const bool has = name.size() >= extension.size() &&
                   rtl::SameText(name.substr(name.size() - extension.size()), extension);
  return has ? name : name + std::string(extension);
}

// The whole text is built in memory and written at the end, so an exception raised while stepping
// the progress leaves the target file untouched.
void WriteNotesText(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    lib::IProgress *progress) {
  StartProgress(progress, FillNotesTextProgress, NoteCount(reports));
  std::string out;
  for (const TReportFillNotes &report : reports) {
    out += report.Name + "\r\n";
    lib::StepProgress(progress);
    for (const TFillNote &note : report.Notes) {
      out += note.CellName + "\t" + WithoutBytes(note.Text, " ") + "\r\n";
      StepProgress(progress);
    }
  }
  WriteFile(path, out);
}

// Reports are numbered through the whole document, while the notes start again at 1 under each
// report.
void WriteNotesWord(const std::string &path, const std::vector<TReportFillNotes> &reports,
                    lib::IProgress *progress) {
  StartProgress(progress, FillNotesWordProgress, NoteCount(reports));
  std::string body;
  int number = 0;
  for (const TReportFillNotes &report : reports) {
    body +=
        Paragraph("(" + std::to_string(++number) + ") 、" + report.Alias + " " + report.Name, true);
    body += Paragraph("", false);
    lib::StepProgress(progress);
    int k = 0;
    for (const TFillNote &note : report.Notes) {
      body += Paragraph(std::to_string(++k) + ". " + note.Title + " " + note.CellName, false);
      body += Paragraph(note.Text, false);
      body += Paragraph("", false);
      StepProgress(progress);
    }
  }
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body>" +
      body + "</w:body></w:document>";
  common::TStoredZip zip;
  zip.Add("[Content_Types].xml", ContentTypes);
  zip.Add("_rels/.rels", PackageRels);
  zip.Add("word/document.xml", document);
  WriteFile(path, zip.Finish());
}

namespace {

constexpr const char *FillNotesTextExtension = ".txt";
constexpr const char *FillNotesWordExtension = ".docx";

void SaveFillNotes(TTask &task, INotesExportPrompts &prompts, bool word) {
  const char *extension = word ? FillNotesWordExtension : FillNotesTextExtension;
  const std::string chosen = prompts.ChooseSaveFile(
      DesktopFolderPath() + "\\" + task.TaskName + FillNotesTitle + extension,
      word ? FillNotesWordFilter : FillNotesTextFilter, extension);
  if (chosen.empty())
    return;
  // The extension is completed before the existence test, so the question about overwriting
  // concerns the very file that will be written.
  const std::string path = FillNotesFileName(chosen, extension);
  if (fs::FileExists(path) && !prompts.AskYesNo(task.TaskName + FillNotesExistText))
    return;
  std::vector<TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (TReport *report = FileReportOf(task, task.DataReports.Name(i));
        report && report->IsDataReport())
      reports.push_back(report);
  try {
    if (word)
      WriteNotesWord(path, CollectFillNotes(reports), prompts.Progress());
    else
      WriteNotesText(path, CollectFillNotes(reports), prompts.Progress());
  } catch (const rtl::ECancelException &) {
    // A cancelled export ends quietly, without a message and without the offer to open the file.
    return;
  } catch (const rtl::Exception &e) {
    // A failed text export goes on to the caller. A failed Word export ends here with one fixed
    // message, or with none when the exception carries no text.
    if (!word)
      throw;
    if (!e.Message.empty())
      prompts.ShowMessage(FillNotesWordFailedText);
    return;
  }
  if (fs::FileExists(path) &&
      prompts.AskYesNo(std::string(FillNotesSavedText) + fs::ShownPath(path) + FillNotesViewText))
    prompts.OpenFile(path);
}

} // namespace

void SaveNotesAsText(TTask &task, INotesExportPrompts &prompts) {
  SaveFillNotes(task, prompts, false);
}

void SaveNotesAsWord(TTask &task, INotesExportPrompts &prompts) {
  SaveFillNotes(task, prompts, true);
}

} // namespace sheet::model
