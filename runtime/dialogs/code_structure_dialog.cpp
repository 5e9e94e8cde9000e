/*
 * Adapts the shared unit-code structure dialog and its row builder to a whole task, taking the
 * code sources, code width and dictionary folder from it.
 */
#include "runtime/dialogs/code_structure_dialog.h"

#include "controls/codeedit/code_structure_form.h"
#include "platform/rtl/string_list.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/task/task.h"

namespace runtime {

std::vector<TCodeStructureRow> CodeStructureRows(const taskmodel::TTask &task) {
  return taskmodel::CodeStructureRows(task.UnitCodeSources);
}

bool EditCodeStructure(taskmodel::TTask &task, QWidget *parent) {
  rtl::TStringList names;
  task.CodeDictionary().GetNames(names);
  std::vector<std::string> groups;
  // The shared dialog takes plain std::string groups, so the dictionary's names are copied out of
  // the rtl list first.
  for (int i = 0; i < names.Count(); ++i)
    groups.push_back(names[i]);
  return controls::codeedit::EditCodeStructure(task, task.Options().Option.UnitCodeWidth(),
                                               task.CodeDictionary().Folder(), groups, parent);
}

} // namespace runtime
