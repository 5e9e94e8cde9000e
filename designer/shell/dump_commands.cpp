/*
 * Builds two text listings of a task and shows them on the desktop. Both go through EachSheet for
 * the sheet headings and through ForEachDataCell for the cells, and differ only in what they write
 * for a cell. The dump functions just return text; WriteAndOpen, called by the commands, does the
 * file work.
 */
#include "designer/shell/dump_commands.h"

#include <functional>
#include <map>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/temp.h"

namespace designer::shell {

namespace {

// The data cells of a sheet in row order.
void ForEachDataCell(const model::TRPForm &sheet,
                     const std::function<void(model::TRPCell &)> &visit) {
  // Rows and columns count from 1. Only main cells are visited, so a merged block appears once,
  // and fixed cells are left out.
  const model::TRPdatagrid &grid = sheet.Grid();
  for (int r = 1; r <= grid.Rows(); ++r)
    for (int c = 1; c <= grid.Cols(); ++c)
      if (grid.IsMainCell(r, c) && !grid.Cell(r, c)->IsFixed())
        visit(*grid.Cell(r, c));
}

// Control characters 0 to 19 as "#", their code and a blank.
std::string Visible(const std::string &text) {
  std::string out;
  for (char c : text) {
    // The cast matters: where char is signed, the bytes of GBK text are negative and would pass
    // the test below. A carriage return becomes "#13 ", while codes from 20 up stay as they are.
    const auto code = static_cast<unsigned char>(c);
    if (code < 20)
      out += "#" + std::to_string(code) + " ";
    else
      out += c;
  }
  return out;
}

// Every sheet's code line and then what `list` writes of it.
std::string EachSheet(const model::TRpProject &task,
                      const std::function<void(const model::TRPForm *, std::string &)> &list) {
  std::string out;
  for (int k = 0; k < task.SheetCount(); ++k)
    if (const model::TRPForm *sheet = task.Sheet(k)) {
      out += "[" + sheet->SheetCode() + "]\r\n";
      list(sheet, out);
    }
  return out;
}

void WriteAndOpen(const std::string &text) {
  const std::string path = fs::PrivateTempDir() + DumpFileName;
  // Both listings use one file name, so a new listing replaces the one before.
  fs::ReplaceFile(path, text);
  OpenOnDesktop(path);
}

} // namespace

std::string UniqueIdDump(const model::TRpProject &task) {
  return EachSheet(task, [](const model::TRPForm *sheet, std::string &out) {
    // Maps an id to the first cell that has it. If A1 and B2 both have id 7, the line gets
    // "[A1:7]" and the list of repeats "[B2=A1:7]".
    std::map<int, std::string> seen;
    std::string line;
    std::string same;
    ForEachDataCell(*sheet, [&](model::TRPCell &cell) {
      const std::string name = cell.CellName();
      const int id = cell.Data().CellId();
      const std::string idText = std::to_string(id);
      if (const auto first = seen.find(id); first != seen.end()) {
        same += "[" + name + "=" + first->second + ":" + idText + "]";
        return;
      }
      seen[id] = name;
      line += "[" + name + ":" + idText + "]";
      // Tested after an entry is added, so a line breaks between entries and may run past 80
      // characters.
      if (line.size() > 80) {
        out += line + "\r\n";
        line.clear();
      }
    });
    if (!line.empty())
      out += line + "\r\n";
    if (!same.empty())
      out += "SameCell=" + same + "\r\n";
    out += "\r\n";
  });
}

std::string FormulaDump(const model::TRpProject &task) {
  return EachSheet(task, [](const model::TRPForm *sheet, std::string &out) {
    ForEachDataCell(*sheet, [&](model::TRPCell &cell) {
      const model::TRPData data = cell.Data();
      // A cell without a formula is left out even if it has a default value or a condition.
      if (data.Formula().zzexp.empty())
        return;
      out += "{" + cell.CellName() + ":ZZEXP=" + Visible(data.Formula().zzexp) +
             ";Default=" + Visible(data.DefaultValue().zzexp) +
             ";Condition=" + Visible(data.CalcCondition().zzexp) + "}";
    });
    out += "\r\n\r\n";
  });
}

void InstallDumpCommands(TMainForm &frame, TTaskCommands &tasks) {
  frame.InstallCommand("ShowUnique", [&tasks] {
    if (TChildForm *window = tasks.Window())
      WriteAndOpen(UniqueIdDump(window->Task()));
  });
  frame.InstallCommand("showExp", [&tasks] {
    if (TChildForm *window = tasks.Window())
      WriteAndOpen(FormulaDump(window->Task()));
  });
}

} // namespace designer::shell
