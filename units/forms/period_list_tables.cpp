/*
 * Keeps one process-wide collection of tables found by file name, so repeated requests for a file
 * share one item. OpenTable borrows the workbook task's table when that file is already open
 * there, and otherwise makes its own on the collection's engine. A guard attached to the task
 * drops borrowed items through ForgetTask before their tables go. An item's periods come from a
 * list file in the data folder, and FillOutTablePeriods reads them from the table when that gave
 * none.
 */
#include "units/forms/periods/out_tables.h"

#include <algorithm>

#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_attachments.h"
#include "taskmodel/units/unit_records.h"
#include "sheet/model/book/book_model.h"

namespace units::forms {

namespace {

constexpr const char *kOutTablesAttachment = "OutTableCollection";
constexpr const char *kDataFolderMark = "\\data\\";

// Rides on a task whose tables the collection uses: when the task reloads
// or is freed, the items using its tables go first.
class TOutTablesTaskGuard : public taskmodel::TTaskAttachment {
public:
  explicit TOutTablesTaskGuard(const taskmodel::TTask &task) : task_(task) {}
  // ForgetTask does nothing when no item uses the task, so it does not matter that destruction may
  // follow a Clear.
  ~TOutTablesTaskGuard() override { GetOutTableCollection().ForgetTask(task_); }
  std::string Name() const override { return kOutTablesAttachment; }
  void Clear() override { GetOutTableCollection().ForgetTask(task_); }
  void Load(taskmodel::TTask &) override {}

private:
  const taskmodel::TTask &task_;
};

// The open task's table of that file; nullptr when it has none open.
taskmodel::TRpDataset *TaskTableOfFile(taskmodel::TTask &task, const std::string &fileName) {
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    // Reports of another class, or without an open table, are passed over.
    auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.DataReports.Report(i));
    taskmodel::TReportTable *table = report ? report->Table() : nullptr;
    if (table && table->IsOpen() && gbk::SameText(table->Table().FileName(), fileName))
      return &table->Table();
  }
  return nullptr;
}

// The codes of "<task folder>\data\BBqList.LST" when the file name lies in
// a task's data folder and that file exists.
void LoadPeriodListFile(const std::string &fileName, rtl::TStringList &periods) {
  // For "D:\a\data\x.dbf" the part before the mark is "D:\a", and the list looked for is
  // "D:\a\data\BBqList.LST".
  const std::size_t at = fileName.find(kDataFolderMark);
  if (at == std::string::npos)
    return;
  const std::string listFile = fileName.substr(0, at) + "\\data\\BBqList.LST";
  if (!fs::FileExists(listFile))
    return;
  rtl::TStringList lines;
  try {
    lines.LoadFromFile(listFile);
  } catch (const rtl::Exception &) {
    // A list that cannot be read is filled from the table instead.
    return;
  }
  for (const std::string &line : lines)
    if (!line.empty())
      periods.Add(line);
}

} // namespace

TOutTable::TOutTable() {
  // Sorting goes with dupIgnore, which drops repeats in a sorted list; the periods therefore stand
  // in sorted order, not in file order.
  Periods.SetSorted(true);
  Periods.SetDuplicates(rtl::dupIgnore);
}

TOutTable::~TOutTable() = default;

TOutTableCollection::TOutTableCollection() : engine_(std::make_unique<xbase::Code4>()) {}

TOutTableCollection::~TOutTableCollection() {
  // The items' tables close before their engine.
  items_.clear();
}

TOutTable &TOutTableCollection::OpenTable(const std::string &fileName) {
  for (const auto &item : items_)
    if (gbk::SameText(item->table_->FileName(), fileName))
      return *item;
  auto item = std::make_unique<TOutTable>();
  taskmodel::TTask *task = WorkbookTask();
  // An item sets either a borrowed table with task_, or owned_ with task_ left alone; ForgetTask
  // relies on this to remove only borrowed ones.
  if (taskmodel::TRpDataset *borrowed = task ? TaskTableOfFile(*task, fileName) : nullptr) {
    item->table_ = borrowed;
    item->task_ = task;
    // One guard serves all items of a task, so it is attached only when the name is not there yet.
    if (!task->Attachment(kOutTablesAttachment))
      task->AddAttachment(std::make_unique<TOutTablesTaskGuard>(*task));
  } else {
    item->owned_ = std::make_unique<taskmodel::TRpDataset>(*engine_);
    item->table_ = item->owned_.get();
    item->owned_->SetFileName(fileName);
    // A missing file still yields an item, but its table is not opened and HasIshj becomes false
    // below.
    if (fs::FileExists(fileName)) {
      item->owned_->Open();
      item->owned_->SetTag("MainIndex");
    }
  }
  item->HasIshj = item->table_->Active() && item->table_->Fields().FieldByName("ISHJ") != nullptr;
  LoadPeriodListFile(fileName, item->Periods);
  items_.push_back(std::move(item));
  // The vector holds pointers, so this reference survives later additions; it ends when ForgetTask
  // or Clear removes the item.
  return *items_.back();
}

void TOutTableCollection::ForgetTask(const taskmodel::TTask &task) {
  std::erase_if(items_,
                [&task](const std::unique_ptr<TOutTable> &item) { return item->task_ == &task; });
}

void TOutTableCollection::Clear() {
  items_.clear();
}

TOutTableCollection &GetOutTableCollection() {
  static TOutTableCollection collection;
  return collection;
}

// Periods already present win, so a list file spares the table scan and a second call does not
// repeat it.
void FillOutTablePeriods(TOutTable &item) {
  if (item.Periods.Count() > 0 || !item.Table().Active())
    return;
  taskmodel::CollectTablePeriods(item.Table(), item.PeriodKind, item.Periods);
}

taskmodel::TTask *WorkbookTask() {
  // No task book, or one of another class, gives nullptr, and OpenTable then opens the file
  // itself.
  auto *book = dynamic_cast<sheet::model::TBookModel *>(taskmodel::Messenger().GetTaskBook());
  return book ? &book->Task() : nullptr;
}

} // namespace units::forms
