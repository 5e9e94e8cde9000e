/*
 * Keeps undo steps for a task's settings by copying them before a change and writing the copy back
 * on request. Each attached task sits in a registry under its address with a serial number, and a
 * recorded step holds both, so it acts only while that same task is still registered. Recording
 * passes the task through the framework to an undo item, which takes one snapshot per step.
 * Applying a step restores the snapshot, counts it and calls the factory's restore handler if one
 * is set.
 */
#include "designer/model/task_undo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/model_options.h"
#include "designer/model/model_project.h"
#include "platform/rtl/exception.h"
#include "taskmodel/undo/undo_framework.h"
#include "taskmodel/undo/undo_items.h"

namespace designer::model {

namespace {

std::map<const TRpProject *, std::uint64_t> &Tasks() {
  static std::map<const TRpProject *, std::uint64_t> tasks;
  return tasks;
}

int &Applied() {
  static int applied = 0;
  return applied;
}

// Looks the address up without dereferencing it, so a pointer to a closed task may be passed. If a
// task with serial 3 is detached and a new one at its address gets 4, a step holding 3 finds
// nothing.
TRpProject *LiveTask(const void *task, std::uint64_t serial) {
  const auto found = Tasks().find(static_cast<const TRpProject *>(task));
  return found != Tasks().end() && found->second == serial ? const_cast<TRpProject *>(found->first)
                                                           : nullptr;
}

// The item class is chosen by these texts, so a new kind of task step needs its text here as well.
const std::vector<std::string> &TaskUndoTexts() {
  static const std::vector<std::string> texts = {TaskOptionsUndoText, CalcItemsUndoText,
                                                 RelatedTasksUndoText, CodeStructureUndoText,
                                                 SheetOrderUndoText};
  return texts;
}

class TUndoTask : public taskmodel::TUndoItem {
public:
  TUndoTask() { ClassByte = 4; } // the property kind

  // Raises for a null or unattached task. Description must already hold the step's text, as it
  // decides whether the sheet order is recorded.
  void AddState(const taskmodel::TUndoObject &object) override {
    const auto found = Tasks().find(static_cast<const TRpProject *>(object.Other));
    if (!object.Other || found == Tasks().end())
      throw rtl::Exception(taskmodel::UndoCannotAcceptText + std::string("task"));
    if (record_)
      return; // the state before the first change counts
    TRpProject &task = *const_cast<TRpProject *>(found->first);
    record_ = TRecord{found->second,
                      task.HeaderState(),
                      task.RegInfo.AllowEmptyData,
                      task.RegInfo.BaseUserCondition,
                      ProgramNumericDefault(),
                      {}};
    if (Description == SheetOrderUndoText)
      record_->Order = task.SheetOrder();
    task_ = &task;
  }
  void Clear() override {
    record_.reset();
    task_ = nullptr;
  }
  void ListObjects(std::vector<taskmodel::TUndoObject> &objects) override {
    if (record_ && LiveTask(task_, record_->Serial))
      objects.push_back({nullptr, nullptr, nullptr, false, task_});
  }
  void Apply() override {
    // Checked again here because the task may have been detached since recording.
    TRpProject *task = record_ ? LiveTask(task_, record_->Serial) : nullptr;
    if (!task)
      return; // closed since
    task->RestoreHeaderState(record_->Header);
    if (record_->Order)
      task->OrderSheetsByCode(*record_->Order);
    SetProgramNumericDefault(record_->ProgramDefault);
    taskmodel::TRegisterInfo &registration = task->RegInfo;
    // The expressions are compared by their two strings, which spares a file write when nothing
    // differs. The path is joined as it stands, so TaskFolder must end with a separator.
    if (registration.AllowEmptyData != record_->AllowEmptyData ||
        registration.BaseUserCondition.zzexp != record_->BaseUserCondition.zzexp ||
        registration.BaseUserCondition.hzexp != record_->BaseUserCondition.hzexp) {
      registration.AllowEmptyData = record_->AllowEmptyData;
      registration.BaseUserCondition = record_->BaseUserCondition;
      registration.SaveRegistration(task->TaskFolder + "Task.ini");
    }
    // Counted before the handler runs, so a handler that asks TaskStepsApplied sees this step.
    ++Applied();
    taskmodel::TundoFactory &factory = taskmodel::GetUndoFactory();
    if (factory.OnPropertiesRestored)
      factory.OnPropertiesRestored();
  }
  std::unique_ptr<taskmodel::TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoTask>();
  }

private:
  struct TRecord {
    std::uint64_t Serial;
    TRpProject::THeaderState Header;
    bool AllowEmptyData;
    taskmodel::TExp BaseUserCondition;
    TNumericDefault ProgramDefault;
    std::optional<std::vector<std::string>> Order; // the sheet-order step's
  };
  TRpProject *task_ = nullptr;
  // Empty until AddState runs and again after Clear; task_ may be used only through LiveTask with
  // this record's serial.
  std::optional<TRecord> record_;
};

void RegisterTaskUndo() {
  static const bool registered = [] {
    // Asked before the runtime's property item, whose "任务属性" and
    // "计算指标" these names contain: the design task is not a runtime task.
    taskmodel::GetUndoFactory().RegisterItemClass({[](std::string_view name) {
                                                     for (const std::string &text : TaskUndoTexts())
                                                       if (name == text)
                                                         return true;
                                                     return false;
                                                   },
                                                   [] { return std::make_unique<TUndoTask>(); }},
                                                  true);
    return true;
  }();
  (void)registered;
}

} // namespace

void AttachTaskUndo(TRpProject &task) {
  RegisterTaskUndo();
  static std::uint64_t serial = 0;
  // Attaching again keeps the number, so earlier steps stay valid; detaching and attaching gives a
  // new one, which cuts them off.
  if (!Tasks().contains(&task))
    Tasks()[&task] = ++serial;
}

void DetachTaskUndo(TRpProject &task) {
  Tasks().erase(&task);
}

void RecordTaskUndo(TRpProject &task) {
  AttachTaskUndo(task);
  taskmodel::RecordUndoState(taskmodel::TUndoObject{nullptr, nullptr, nullptr, false, &task});
}

bool RunTaskUndoable(TRpProject &task, const std::string &description,
                     const std::function<bool()> &operation) {
  AttachTaskUndo(task);
  taskmodel::BeginUndoOperation(description);
  bool done = false;
  try {
    // Recorded before the operation changes anything, and inside the try so that a failure here
    // also closes the open step.
    RecordTaskUndo(task);
    done = operation();
  } catch (...) {
    taskmodel::EndUndoOperation(false);
    throw;
  }
  taskmodel::EndUndoOperation(done);
  return done;
}

int TaskStepsApplied() {
  return Applied();
}

} // namespace designer::model
