/*
 * Turns a task's custom property declarations into one text and back, and moves the declared
 * properties' values between the task, its sheets and the rows of a dialog. Loading splits the
 * text into lines, finds the cell, report and task blocks and fills one list for each; saving
 * writes the three lists out again. Storing new declarations first reads the old ones from the
 * same option, so that values of dropped names can be removed before the text is replaced. Rows
 * are built from the declarations plus the current values, and only changed rows are written back.
 */
#include "designer/surface/custom_property.h"

#include "common/text/name_value_text.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/task_side_files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"

namespace designer::surface {

namespace {

constexpr const char *kCrLf = "\r\n";

// Accepts both CR LF and bare LF. A start equal to the text's size still yields a line, so an
// empty text gives one empty line and a final line break gives an empty last line; the loop ends
// once start has passed the size.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The character after the tag must be a blank or ">", so "<cell>" opens "cell" but "<cells>" does
// not. The length test comes first because it guarantees that this character exists. Case is
// ignored here, unlike for the closing lines.
bool OpensTag(std::string_view trimmed, std::string_view tag) {
  if (trimmed.size() <= tag.size() + 1 || trimmed[0] != '<' ||
      !rtl::SameText(trimmed.substr(1, tag.size()), tag))
    return false;
  const char next = trimmed[tag.size() + 1];
  return next == ' ' || next == '>';
}

[[noreturn]] void Damaged(std::string_view closing) {
  throw rtl::Exception(std::string(CustomPropertyDamagedText) + std::string(closing));
}

// The value of `name` among the opening line's attributes: the text after
// its first space, without the closing ">" and a trailing "/", pairs
// separated by blanks, values possibly quoted.
std::string NameOfOpening(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos)
    return {};
  std::string_view rest = line.substr(space + 1);
  // The ">" has to go before the "/" is looked for, since in "/>" the slash is last only after
  // that.
  if (!rest.empty() && rest.back() == '>')
    rest.remove_suffix(1);
  if (!rest.empty() && rest.back() == '/')
    rest.remove_suffix(1);
  std::size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && rest[pos] == ' ')
      ++pos;
    const std::size_t eq = rest.find('=', pos);
    if (eq == std::string_view::npos)
      break;
    const std::string key = rtl::Trim(rest.substr(pos, eq - pos));
    std::string value;
    pos = eq + 1;
    // Within quotes a doubled quote stands for one and a single one ends the value: name="a""b"
    // gives a"b. An unclosed quote takes the rest of the line.
    if (pos < rest.size() && (rest[pos] == '"' || rest[pos] == '\'')) {
      const char quote = rest[pos++];
      while (pos < rest.size()) {
        if (rest[pos] == quote) {
          if (pos + 1 < rest.size() && rest[pos + 1] == quote) {
            value += quote;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        value += rest[pos++];
      }
    } else {
      // Without a further blank find returns npos, which min turns into the end of the line. An
      // unquoted value therefore stops at its first blank.
      const std::size_t end = std::min(rest.find(' ', pos), rest.size());
      value = std::string(rest.substr(pos, end - pos));
      pos = end;
    }
    if (rtl::SameText(key, "name"))
      return value;
  }
  return {};
}

// Reads the items of one block, lines [from, to).
void ReadBlock(const std::vector<std::string> &lines, std::size_t from, std::size_t to,
               TPropertyItems &list, std::vector<std::string> &refused) {
  // Lines outside a property item are skipped without complaint.
  for (std::size_t i = from; i < to; ++i) {
    const std::string trimmed = rtl::Trim(lines[i]);
    if (!OpensTag(trimmed, "property") && trimmed != "<property>")
      continue;
    std::size_t end = i + 1;
    // The closing line is compared untrimmed and with case, so an indented "</property>" does not
    // end the item. The search stops at the block's end, which keeps an unclosed item from running
    // into the next block.
    while (end < to && lines[end] != "</property>")
      ++end;
    if (end >= to)
      Damaged("</property>");
    auto item = std::make_unique<TPropertyItem>(NameOfOpening(trimmed));
    std::string attributes;
    // The lines are rejoined with CR LF because that is the separator the item's attribute map is
    // built with.
    for (std::size_t k = i + 1; k < end; ++k)
      attributes += (k > i + 1 ? kCrLf : "") + lines[k];
    item->Attributes.ParseText(attributes);
    // Add does not look for duplicates, so the name is tested here. The refused item is dropped
    // together with its attributes.
    if (list.Find(item->Name))
      refused.push_back(item->Name);
    else
      list.Add(std::move(item));
    // Continues behind the closing line, so attribute lines are not examined as openings.
    i = end;
  }
}

// An empty list still writes its opening and closing lines. No line break follows the closing tag;
// the caller puts one between the blocks.
void WriteList(const TPropertyItems &list, std::string &text) {
  text += "<" + list.Tag() + ">";
  for (int i = 0; i < list.Count(); ++i) {
    const TPropertyItem &item = list.Items(i);
    text += kCrLf;
    text += "<property name=" + item.Name + ">";
    if (item.Attributes.GetCount() > 0)
      text += kCrLf + item.Attributes.BuildText();
    text += kCrLf;
    text += "</property>";
  }
  text += kCrLf;
  text += "</" + list.Tag() + ">";
}

// Property texts and "addprops" hold name=value pairs separated by ";". The value taken out is
// discarded.
void RemoveParam(std::string &text, std::string_view name) {
  ::common::TakeTextValue(text, name, ";", "=");
}

} // namespace

// --- Lists ---------------------------------------------------------------------------

TPropertyItem &TPropertyItems::Add(std::unique_ptr<TPropertyItem> item) {
  // The list owns the item from here on. Items are held by pointer, so the returned reference
  // survives later additions and ends with Delete or Clear.
  item->LevelTag = tag_;
  items_.push_back(std::move(item));
  return *items_.back();
}

int TPropertyItems::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (rtl::SameText(items_[i]->Name, name))
      return static_cast<int>(i);
  return -1;
}

TPropertyItem *TPropertyItems::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

// An index out of range is ignored, so the -1 of IndexOf may be passed on. Later items move down
// by one.
void TPropertyItems::Delete(int index) {
  if (index >= 0 && index < Count())
    items_.erase(items_.begin() + index);
}

TPropertyItems *TCustomPropery::Level(std::string_view tag) {
  if (tag == CellLevel)
    return &Cell;
  if (tag == ReportLevel)
    return &Report;
  if (tag == TaskLevel)
    return &Task;
  return nullptr;
}

// Refused is left alone; LoadFromText empties it separately before it reads.
void TCustomPropery::Clear() {
  Task.Clear();
  Report.Clear();
  Cell.Clear();
}

std::string TCustomPropery::SaveToText() const {
  // Without this test three empty blocks would be stored instead of an empty option.
  if (Cell.Count() == 0 && Report.Count() == 0 && Task.Count() == 0)
    return {};
  std::string text = "<customproperty>";
  for (const TPropertyItems *list : {&Cell, &Report, &Task}) {
    text += kCrLf;
    WriteList(*list, text);
  }
  text += kCrLf;
  text += "</customproperty>";
  return text;
}

void TCustomPropery::LoadFromText(std::string_view text) {
  Clear();
  Refused.clear();
  const std::vector<std::string> lines = SplitLines(text);
  try {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string trimmed = rtl::Trim(lines[i]);
      TPropertyItems *list = nullptr;
      // A line that opens none of the three blocks, the outer <customproperty> among them, is
      // passed over. The blocks may come in any order.
      for (TPropertyItems *candidate : {&Cell, &Report, &Task})
        if (OpensTag(trimmed, candidate->Tag()))
          list = candidate;
      if (!list)
        continue;
      const std::string closing = "</" + list->Tag() + ">";
      std::size_t end = i + 1;
      while (end < lines.size() && lines[end] != closing)
        ++end;
      if (end >= lines.size())
        Damaged(closing);
      ReadBlock(lines, i + 1, end, *list, Refused);
      i = end;
    }
  } catch (...) {
    // Blocks read before the damage was met are dropped too, so a caller never sees half of the
    // declarations.
    Clear();
    throw;
  }
}

std::string CustomPropertyNameFault(std::string_view name) {
  // The cast matters for names outside ASCII: where char is signed, their bytes would be negative
  // and count as below the blank. Tabs and other control characters are refused with the blank. An
  // empty name passes.
  for (const char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == '>' || c == '=' || c == ';' || c == '"')
      return CustomPropertyBadNameText;
  return {};
}

// --- The task's declarations and values -----------------------------------------------

std::string TaskCustomPropertyText(const model::TRpProject &task) {
  return ::common::FetchParamValue(task.Options().Text(), CustomPropertyOption);
}

void SetTaskCustomPropertyText(model::TRpProject &task, std::string_view text) {
  // The runtime's option table keeps no member for the key: it is set in
  // the built text, which is then taken back as the task's.
  std::string options = task.Options().Build();
  ::common::SetParamValue(options, CustomPropertyOption, text);
  task.Options().Apply(options);
}

void ReadTaskDeclarations(const model::TRpProject &task, TCustomPropery &target) {
  target.LoadFromText(TaskCustomPropertyText(task));
}

void StoreTaskDeclarations(model::TRpProject &task, const TCustomPropery &declarations) {
  TCustomPropery old;
  // A damaged old text has no values to clean up after.
  try {
    ReadTaskDeclarations(task, old);
  } catch (const rtl::Exception &) {
    // With no old names nothing counts as removed, and the new text is stored without touching any
    // values.
    old.Clear();
  }
  // Names are compared without case, so a change of case alone keeps the values, while a renamed
  // property counts as removed and loses them.
  const auto removed = [](const TPropertyItems &before, const TPropertyItems &now) {
    std::vector<std::string> names;
    for (int i = 0; i < before.Count(); ++i)
      if (!now.Find(before.Items(i).Name))
        names.push_back(before.Items(i).Name);
    return names;
  };
  const std::vector<std::string> goneTask = removed(old.Task, declarations.Task);
  const std::vector<std::string> goneReport = removed(old.Report, declarations.Report);
  const std::vector<std::string> goneCell = removed(old.Cell, declarations.Cell);
  for (const std::string &name : goneTask)
    task.Options().ExtraProps.TakeValue(name);
  for (int s = 0; s < task.SheetCount(); ++s) {
    model::TRPForm *sheet = task.Sheet(s);
    if (!sheet)
      continue;
    if (!goneReport.empty()) {
      for (const std::string &name : goneReport)
        RemoveParam(sheet->Report().AddProps, name);
      // The sheet is marked whenever a report property has gone, whether or not it held a value
      // for it.
      sheet->SetModified(true);
    }
    if (!goneCell.empty()) {
      model::TRPdatagrid &grid = sheet->Grid();
      // Grid rows and columns count from 1.
      for (int r = 1; r <= grid.Rows(); ++r)
        for (int c = 1; c <= grid.Cols(); ++c) {
          model::TRPCell *cell = grid.Cell(r, c);
          // Only main cells are cleaned; other positions and missing cells are skipped.
          taskmodel::TMainCell *main = cell && cell->IsMainCell() ? cell->Main() : nullptr;
          if (!main)
            continue;
          std::string value;
          // The text is looked up first and opened for editing only where it holds the name.
          for (const std::string &name : goneCell)
            if (::common::GetParamValue(main->PropertyText(), name, value))
              RemoveParam(main->EditPropertyText(), name);
        }
      sheet->SetModified(true);
    }
  }
  SetTaskCustomPropertyText(task, declarations.SaveToText());
  task.Modified = true;
}

std::string ExtensionValue(model::TRPForm &sheet, std::string_view level, std::string_view name) {
  // Any level other than "task" reads the sheet's own values. A sheet without a project gives an
  // empty task value.
  if (level == TaskLevel) {
    model::TRpProject *task = sheet.Project();
    return task ? task->Options().ExtraProps.ValueOf(name) : std::string();
  }
  return ::common::FetchParamValue(sheet.Report().AddProps, name);
}

void SetExtensionValue(model::TRPForm &sheet, std::string_view level, std::string_view name,
                       std::string_view value) {
  // For a sheet without a project a task value is dropped silently.
  if (level == TaskLevel) {
    if (model::TRpProject *task = sheet.Project())
      task->Options().ExtraProps.SetValue(name, value);
    return;
  }
  ::common::SetParamValue(sheet.Report().AddProps, name, value);
}

std::string CodeChoices(const model::TRpProject &task, const std::string &group) {
  std::string list;
  // Codes 1 and 2 with first fields A and B give "1 A,2 B".
  if (std::unique_ptr<taskmodel::TCode> codes = model::LoadCodeGroup(task, group))
    for (int k = 0; k < codes->CodeCount(); ++k)
      list += (k ? "," : "") + codes->CodeAt(k) + " " + codes->FieldAt(k, 0);
  return list;
}

std::vector<TExtensionRow> ExtensionRows(model::TRPForm &sheet, std::string_view level,
                                         const TCustomPropery &declarations) {
  const TPropertyItems &list = level == TaskLevel ? declarations.Task : declarations.Report;
  std::vector<TExtensionRow> rows;
  for (int i = 0; i < list.Count(); ++i) {
    const TPropertyItem &item = list.Items(i);
    TExtensionRow row;
    row.Name = item.Name;
    row.Caption = item.Caption();
    const std::string group = item.CodeGroup();
    row.Type = group.empty() ? "STRING" : "ENUMLIST";
    if (!group.empty() && sheet.Project())
      row.List = CodeChoices(*sheet.Project(), group);
    // The value is shown as stored, so a row with a code group starts with the bare code, such as
    // "1", while its list offers "1 A".
    row.Value = ExtensionValue(sheet, level, item.Name);
    rows.push_back(std::move(row));
  }
  return rows;
}

void StoreExtensionRows(model::TRPForm &sheet, std::string_view level,
                        const TCustomPropery &declarations,
                        const std::vector<TExtensionRow> &rows) {
  const TPropertyItems &list = level == TaskLevel ? declarations.Task : declarations.Report;
  for (const TExtensionRow &row : rows) {
    if (!row.Changed || row.ReadOnly)
      continue;
    const bool enumerated = row.Type == "ENUMLIST";
    // An emptied enumerated row keeps the stored value; an emptied STRING row is written as empty.
    if (enumerated && rtl::Trim(row.Value).empty())
      continue;
    const TPropertyItem *item = list.Find(row.Name);
    if (!item)
      continue;
    std::string value = row.Value;
    // "1 A" is stored as "1". A bare "1" has no blank, so find gives npos and the whole text
    // stays.
    if (!item->CodeGroup().empty())
      value = value.substr(0, value.find(' '));
    SetExtensionValue(sheet, level, row.Name, value);
  }
}

} // namespace designer::surface
