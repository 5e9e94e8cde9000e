// Objects that later subsystems keep for an opened task (chart
// definitions, dynamic analyses): the task owns one attachment of each
// kind registered at program start and has every one of them load itself
// again at each opening and reloading, after emptying what it held, so a
// reload never lists an object twice.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "taskmodel/task/task_report_seam.h"

namespace taskmodel {

class TTask;

class TTaskAttachment {
public:
  virtual ~TTaskAttachment() = default;
  // A name for finding the attachment on the task.
  virtual std::string Name() const = 0;
  // Frees what the attachment holds.
  virtual void Clear() = 0;
  // Loads the attachment from the opened task's folder.
  virtual void Load(TTask &task) = 0;

  // Attachments that hold named objects with reports of their own (the
  // dynamic analyses): whether one has the name, and its report built for
  // the task (nullptr when it has none).
  virtual bool HasObjectNamed(const std::string &name) const {
    (void)name;
    return false;
  }
  virtual std::unique_ptr<TTaskReport> MakeReport(TTask &task, const std::string &name) {
    (void)task;
    (void)name;
    return nullptr;
  }
};

using TTaskAttachmentMaker = std::function<std::unique_ptr<TTaskAttachment>()>;
// Every task made afterwards gets one attachment from the maker.
void RegisterTaskAttachment(TTaskAttachmentMaker maker);

} // namespace taskmodel
