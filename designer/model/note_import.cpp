/*
 * Walks the text once, line by line, carrying the last named sheet along so that a tabbed line is
 * resolved against it.
 */
#include "designer/model/note_import.h"

#include <string>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

int ImportNoteLines(TRpProject &task, std::string_view text, const std::function<void()> &step) {
  int set = 0;
  TRPForm *sheet = nullptr;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string line = rtl::Trim(text.substr(from, end - from));
    from = end + 1;
    if (line.empty())
      continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      // A code that names no sheet leaves null here, so the lines below it are skipped instead of
      // landing on the previous sheet.
      sheet = task.SheetByName(line);
      continue;
    }
    if (!sheet)
      continue;
    const std::string name = gbk::UpperCase(rtl::Trim(line.substr(0, tab)));
    // A reference to a covered cell, say C4 in a block whose main cell is B3, leads to B3; the
    // name comparison below then rejects it, so a note is taken only under the main cell's own
    // name.
    taskmodel::TCell *cell = sheet->Report().CellByRef(name);
    taskmodel::TMainCell *main = cell ? cell->MainCell() : nullptr;
    // Only the main cell of a block carries its definition; fixed cells
    // have none.
    if (!main || main->Kind != taskmodel::ckData || !main->DataCell() ||
        gbk::UpperCase(main->GetName()) != name)
      continue;
    main->DataCell()->EditExtras().Note.SetText(line.substr(tab + 1));
    ++set;
    if (step)
      step();
  }
  return set;
}

} // namespace designer::model
