/*
 * Carries out the commands that change how a task is made up: the order of its sheets, new sheets,
 * sheet properties and the code structure. Each handler starts from the open task window, lets a
 * dialog collect or make the change, and returns false if there is no window or the dialog does
 * not go through. Reordering and the code structure run inside RunTaskUndoable. After a change to
 * its sheets the task window is brought up to date, so that its sheet windows and captions follow
 * the task.
 */
#include "designer/shell/structure_commands.h"

#include <algorithm>
#include <filesystem>

#include "controls/codeedit/code_structure_form.h"
#include "designer/common/design_folders.h"
#include "designer/editor/report_add_props.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/analysis_checks.h"
#include "designer/formula/forms/pick_up_rp_cell_form.h"
#include "designer/formula/forms/sheet_init_plans_form.h"
#include "designer/formula/project_sheets.h"
#include "designer/model/forms/new_sheet_form.h"
#include "designer/model/forms/sheet_order_form.h"
#include "designer/model/forms/sheet_property_form.h"
#include "designer/model/forms/template_library.h"
#include "designer/model/model_grid_lines.h"
#include "designer/model/task_undo.h"
#include "designer/shell/design_range_task.h"
#include "designer/shell/main_form.h"
#include "designer/shell/query_list_sheets.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/sheet_surface.h"
#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"

namespace designer::shell {

namespace {

// The code groups of the task's code folder: its ".COD" files by name.
std::vector<std::string> CodeGroupNames(const std::string &folder) {
  std::vector<std::string> names;
  const std::optional<std::string> native = fs::FindExisting(folder);
  std::error_code error;
  // A folder that does not exist gives an empty list, not an error.
  if (!native)
    return names;
  // With the error code, a folder that cannot be opened gives an empty walk where the plain
  // constructor would throw.
  for (const auto &entry : std::filesystem::directory_iterator(*native, error)) {
    const std::string name = fs::FromNative(entry.path().filename().string());
    // The extension matches in any case, so "unit.cod" gives "unit". The length test skips a file
    // named just ".COD", which would give an empty group name.
    if (name.size() > 4 && rtl::UpperCase(name.substr(name.size() - 4)) == ".COD")
      names.push_back(name.substr(0, name.size() - 4));
  }
  // A directory is walked in no fixed order, so sorting gives the dialog the same list each time.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

TStructureCommands::TStructureCommands(TMainForm &frame, TTaskCommands &tasks)
    : frame_(frame), tasks_(tasks) {
  // Switched on for the life of this object; the destructor switches it off again.
  InstallQueryListPicker(true);
  frame_.InstallCommand("DefUseridStruct", [this] { EditCodeStructure(); });
  frame_.InstallCommand("SetRPPro", [this] { EditSheetProperties(); });
  frame_.InstallCommand("NewData", [this] { NewSheet(); });
  frame_.InstallCommand("SetRpOrder", [this] { OrderSheets(); });
  frame_.InstallCommand("ManageSysReport", [this] {
    // The folders are read when the command runs, so they can be set after construction. With
    // TemplateFolder empty, each folder falls back to its default, though a user folder that is
    // set is still used; with TemplateFolder set, both are passed as they are, even an empty user
    // folder.
    if (TemplateFolder.empty())
      model::forms::ManageTemplates(designer::common::TemplateDir(),
                                    UserTemplateFolder.empty() ? designer::common::UserTemplateDir()
                                                               : UserTemplateFolder,
                                    &frame_);
    else
      model::forms::ManageTemplates(TemplateFolder, UserTemplateFolder, &frame_);
  });
}

TStructureCommands::~TStructureCommands() {
  InstallQueryListPicker(false);
}

bool TStructureCommands::OrderSheets() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  if (!model::RunTaskUndoable(task, model::SheetOrderUndoText,
                              [&] { return model::forms::SetSheetOrder(task, &frame_); }))
    return false;
  // There may be no sheet to bring forward, in which case the window stays on the one it shows.
  if (editor::TRPForm *first = window->FollowSheetOrder())
    window->ShowSheet(first);
  return true;
}

bool TStructureCommands::NewSheet() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  model::forms::TNewSheetChoice choice;
  if (!model::forms::ChooseNewSheetKind(task.CanChangeDbStructure(false), choice, &frame_))
    return false;
  // A list query is defined first; cancelling it makes no sheet.
  analysis::TQueryListDefinition definition;
  // Stays null for all other kinds, which is how the code further down tells a list query sheet.
  std::unique_ptr<taskmodel::TListQuery> query;
  if (choice.Kind == model::skListQuery) {
    query = DefineSheetQueryList(task, definition, &frame_);
    if (!query)
      return false;
    // Replaces the row count of the dialog's choice. With 2 rows, the `choice.Rows > 1` passed to
    // InitRecordLayout below is true for a list query.
    choice.Rows = 2;
  }
  int counter = 0;
  const std::string code = surface::NewSheetCode(&task, choice.Kind, counter);
  std::unique_ptr<model::TRPForm> sheet = surface::BuildNewSheet(
      &task, code, choice.Kind, choice.Rows, choice.Cols, choice.RowHeight, choice.ColWidth);
  if (!sheet)
    return false;
  // A record sheet starts with its data row (the one before a total row
  // when it has more than one row) and centred titles.
  if (choice.Kind == model::skVarLength || choice.Kind == model::skListQuery)
    model::InitRecordLayout(sheet->Grid(), choice.Rows > 1);
  // Taken before the move: afterwards `sheet` is empty and the task owns the object, which itself
  // stays where it is.
  model::TRPForm &listed = *sheet;
  task.AddSheet(std::move(sheet));
  taskmodel::TReport &report = listed.Report();
  if (query) {
    // The query was defined before this sheet existed, so the report gets a query object of its
    // own, filled from that definition; the first one is freed on return.
    auto own = std::make_unique<taskmodel::TListQuery>(&report, nullptr);
    own->Assign(*query);
    report.AnalyseObj = std::move(own);
    TDesignQueryListTask lists(task);
    BuildListQueryGrid(lists, listed, *query, definition);
  } else if (choice.Kind == model::skHoriList) {
    report.AnalyseObj = std::make_unique<taskmodel::THoriList>(&report, nullptr);
    BuildHoriListGrid(listed);
  }
  listed.SetModified(true);
  // The window is opened last, when the grid and the analysis object are complete.
  window->AddSheetWindow(listed, "", false);
  return true;
}

namespace {

// The sheet property dialog's buttons that open windows of the libraries
// above the model.
model::forms::TSheetPropertyHooks SheetPropertyHooks() {
  model::forms::TSheetPropertyHooks hooks;
  hooks.ExtendedProperties = [](model::TRPForm &sheet, QWidget *owner) {
    return editor::EditExtensionValues(sheet, "report", owner);
  };
  hooks.InitPlans = [](model::TRPForm &sheet, QWidget *owner) {
    return formula::forms::EditSheetInitPlans(sheet, owner);
  };
  hooks.AnalyseRange = EditSheetAnalyseRange;
  hooks.QueryListWizard = [](model::TRPForm &sheet, QWidget *owner) {
    return EditSheetQueryList(sheet, owner);
  };
  hooks.ListQueryChanged = [](model::TRPForm &sheet) { ApplyQueryListChange(sheet); };
  hooks.PickCell = [](model::TRPForm &sheet, const std::string &initial, const std::string &purpose,
                      const std::string &typeSet, std::string &result, QWidget *owner) {
    // The picker starts at the owner's position, or at the origin without an owner.
    QPoint at = owner ? owner->pos() : QPoint();
    return formula::forms::PickSheetCell(sheet.Report(), owner, initial, purpose, typeSet, at,
                                         result);
  };
  hooks.GroupCell = [](model::TRPForm &sheet, const std::string &name, std::string &message) {
    // A sheet without a task has no other sheets to compile against, so the name is accepted
    // unchecked and the message is left alone.
    if (!sheet.Project())
      return true;
    // The compiler is handed the two objects declared before it, and this order makes sure it is
    // destroyed before them.
    formula::TProjectSheets sheets(*sheet.Project());
    formula::TProjectMessages messages;
    formula::TDesignCompiler compiler(sheets, &messages);
    return formula::CheckGroupCell(compiler, sheet.Report(), name, message);
  };
  return hooks;
}

} // namespace

bool TStructureCommands::EditSheetProperties() {
  TChildForm *window = tasks_.Window();
  editor::TRPForm *current = window ? window->CurrentSheetWindow() : nullptr;
  if (!current)
    return false;
  // A copy, because the dialog can change the code and the old one is needed for the comparison
  // below.
  const std::string code = current->Sheet().SheetCode();
  if (!model::forms::ShowSheetProperties(current->Sheet(), &frame_, SheetPropertyHooks()))
    return false;
  // A renamed sheet saved alone goes to the file of its new code.
  if (current->Sheet().SheetCode() != code)
    current->Surface().SheetFile.clear();
  window->UpdateSheetCaptions(current);
  // A list query's grid may have been rebuilt: the rulers take its lines.
  window->SetCurrentSheet(current);
  current->viewport()->update();
  return true;
}

bool TStructureCommands::EditCodeStructure() {
  TChildForm *window = tasks_.Window();
  if (!window)
    return false;
  model::TRpProject &task = window->Task();
  const std::string folder = task.CodeFolder();
  // Task.Modified is set only when the dialog reports a change; the false of a cancelled dialog is
  // passed to RunTaskUndoable, so it can tell the two apart.
  return model::RunTaskUndoable(task, model::CodeStructureUndoText, [&] {
    if (!controls::codeedit::EditCodeStructure(task.Header, task.Options().Option.UnitCodeWidth(),
                                               folder, CodeGroupNames(folder), &frame_))
      return false;
    task.Modified = true;
    return true;
  });
}

std::unique_ptr<TStructureCommands> InstallStructureCommands(TMainForm &frame,
                                                             TTaskCommands &tasks) {
  return std::make_unique<TStructureCommands>(frame, tasks);
}

} // namespace designer::shell
