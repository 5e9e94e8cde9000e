#include "runtime/task_tool_commands.h"

#include "runtime/change_log_viewer.h"
#include "runtime/main_form.h"
#include "sheet/model/book_model.h"

namespace runtime {

namespace {

// The open task with its edits posted; nullptr without one.
share::api::TTask *PostedTask(TMainForm &form) {
  if (!form.IsTaskOpen())
    return nullptr;
  form.Session().Book().PostChanges(false, false);
  return &form.Session().Task();
}

} // namespace

void WireTaskToolCommands(TMainForm &form) {
  form.SetCommandHandler("aViewdatalog", [&form] {
    if (share::api::TTask *task = PostedTask(form))
      ShowChangeLog(*task, form.Session().Book().TitleMode, &form);
  });
}

} // namespace runtime
