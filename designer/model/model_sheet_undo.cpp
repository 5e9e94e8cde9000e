#include "designer/model/model_sheet_undo.h"

#include <map>
#include <memory>

#include "designer/model/model_formula_tags.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/exception.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/undo/undo_items.h"

namespace designer::model {

namespace {

std::map<const taskmodel::TReport *, TRPForm *> &Sheets() {
  static std::map<const taskmodel::TReport *, TRPForm *> sheets;
  return sheets;
}

class TUndoSheets : public taskmodel::TUndoItem {
public:
  TUndoSheets() { ClassByte = 8; }

  void AddState(const taskmodel::TUndoObject &object) override {
    const taskmodel::TReport *report =
        object.Report ? object.Report : (object.Cell ? object.Cell->OwnerReport() : nullptr);
    const auto found = report ? Sheets().find(report) : Sheets().end();
    if (found == Sheets().end())
      throw rtl::Exception(taskmodel::UndoCannotAcceptText + std::string("sheet"));
    for (const TRecord &record : records_)
      if (record.Sheet == found->second)
        return;
    TRecord record{found->second, std::make_unique<rtl::TMemoryStream>()};
    taskmodel::WriteReportToStream(found->second->Report(), *record.Bytes);
    records_.push_back(std::move(record));
  }
  void Clear() override { records_.clear(); }
  void ListObjects(std::vector<taskmodel::TUndoObject> &objects) override {
    for (const TRecord &record : records_)
      objects.push_back({nullptr, &record.Sheet->Report(), nullptr});
  }
  void Apply() override {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
      TRPForm &sheet = *it->Sheet;
      it->Bytes->SetPosition(0);
      taskmodel::ReadReportFromStream(sheet.Report(), *it->Bytes);
      sheet.Grid().Rebind();
      if (sheet.CellIndexing())
        sheet.RebuildCellIdIndex();
      sheet.SetModified(true);
    }
    // Other sheets' references were renamed after the edit: they follow
    // the cells back.
    if (!records_.empty())
      FollowCellTags(*records_.front().Sheet);
  }
  std::unique_ptr<taskmodel::TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoSheets>();
  }

private:
  struct TRecord {
    TRPForm *Sheet;
    std::unique_ptr<rtl::TMemoryStream> Bytes;
  };
  std::vector<TRecord> records_;
};

} // namespace

const std::vector<std::string> &SheetUndoOperationNames() {
  static const std::vector<std::string> names = {
      "增加行",         "增加列",       "删除行",   "删除列",       "完全合并",
      "行合并",         "列合并",       "拆分",     "清除",         "合并",
      "设置为固定表元", "粘贴表元对象", "定义公式", "设置表元颜色", "斜线表元"};
  return names;
}

void AttachSheetUndo(TRPForm &sheet) {
  static const bool registered = [] {
    taskmodel::GetUndoFactory().RegisterItemClass({[](std::string_view name) {
                                                     return taskmodel::UndoNameMatch(
                                                         name, SheetUndoOperationNames());
                                                   },
                                                   [] { return std::make_unique<TUndoSheets>(); }});
    return true;
  }();
  (void)registered;
  Sheets()[&sheet.Report()] = &sheet;
}

void DetachSheetUndo(TRPForm &sheet) {
  // Items still naming the sheet would write into freed memory.
  taskmodel::GetUndoFactory().Clear();
  Sheets().erase(&sheet.Report());
}

void RecordSheetUndo(TRPForm &sheet) {
  taskmodel::RecordUndoState(taskmodel::TUndoObject{nullptr, &sheet.Report(), nullptr});
}

} // namespace designer::model
