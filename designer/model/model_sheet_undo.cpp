#include "designer/model/model_sheet_undo.h"

#include <cstdint>
#include <map>
#include <memory>

#include "designer/model/info_sheet_undo.h"
#include "designer/model/model_formula_tags.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/sheet_formula_texts.h"
#include "platform/rtl/exception.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/undo/undo_items.h"

namespace designer::model {

namespace {

// The sheets alive now by their reports, each with a serial number that is
// never given twice, so an item never writes into a sheet made later at
// the address of one it recorded.
struct TLiveSheet {
  TRPForm *Sheet;
  std::uint64_t Serial;
};

std::map<const taskmodel::TReport *, TLiveSheet> &Sheets() {
  static std::map<const taskmodel::TReport *, TLiveSheet> sheets;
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
      if (record.Serial == found->second.Serial)
        return;
    TRecord record{report, found->second.Serial, std::make_unique<rtl::TMemoryStream>()};
    taskmodel::WriteReportToStream(found->second.Sheet->Report(), *record.Bytes);
    records_.push_back(std::move(record));
  }
  void Clear() override { records_.clear(); }
  void ListObjects(std::vector<taskmodel::TUndoObject> &objects) override {
    for (const TRecord &record : records_)
      if (TRPForm *sheet = Live(record))
        objects.push_back({nullptr, &sheet->Report(), nullptr});
  }
  void Apply() override {
    // The texts kept outside the restored sheets (other sheets' checks and
    // areas, the calculated indicators) name the cells as the edit left
    // them: tagged now, they follow the cells back.
    TRPForm *named = nullptr;
    for (auto it = records_.rbegin(); it != records_.rend() && !named; ++it)
      named = Live(*it);
    if (named)
      TagTextsBeforeEdit(*named);
    TRPForm *first = nullptr;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
      TRPForm *sheet = Live(*it);
      if (!sheet)
        continue; // the sheet was closed since
      it->Bytes->SetPosition(0);
      ReadSheetAnew(*sheet, *it->Bytes);
      first = sheet;
    }
    // Other sheets' references were renamed after the edit: they follow
    // the cells back.
    if (first)
      FollowCellTags(*first);
    // A text naming a cell the restored sheet does not have keeps its
    // words rather than lose the reference.
    if (named) {
      std::vector<std::string> lost;
      FinishTaggedTexts(named->Project(), *named, true, lost, true);
    }
  }
  std::unique_ptr<taskmodel::TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoSheets>();
  }

private:
  struct TRecord {
    const taskmodel::TReport *Report;
    std::uint64_t Serial;
    std::unique_ptr<rtl::TMemoryStream> Bytes;
  };
  static TRPForm *Live(const TRecord &record) { return LiveSheet(record.Report, record.Serial); }
  std::vector<TRecord> records_;
};

} // namespace

const std::vector<std::string> &SheetUndoOperationNames() {
  static const std::vector<std::string> names = {
      "增加行",         "增加列",       "删除行",   "删除列",       "完全合并",
      "行合并",         "列合并",       "拆分",     "清除",         "合并",
      "设置为固定表元", "粘贴表元对象", "定义公式", "设置表元颜色", "斜线表元",
      "打印设置",       "设置行高",     "设置列宽", "左边空",       "上边空",
      "设置斜线",       "审核公式",     "配色方案", "粘贴分析区",   "定义清单列表"};
  return names;
}

void ReadSheetAnew(TRPForm &sheet, rtl::TStream &bytes) {
  taskmodel::ReadReportFromStream(sheet.Report(), bytes);
  sheet.Grid().Rebind();
  if (sheet.CellIndexing())
    sheet.RebuildCellIdIndex();
  sheet.SetModified(true);
}

std::uint64_t SheetSerial(const taskmodel::TReport *report) {
  const auto found = Sheets().find(report);
  return found != Sheets().end() ? found->second.Serial : 0;
}

TRPForm *LiveSheet(const taskmodel::TReport *report, std::uint64_t serial) {
  const auto found = Sheets().find(report);
  return found != Sheets().end() && found->second.Serial == serial ? found->second.Sheet : nullptr;
}

void AttachSheetUndo(TRPForm &sheet) {
  static const bool registered = [] {
    RegisterInfoSheetUndo();
    taskmodel::GetUndoFactory().RegisterItemClass({[](std::string_view name) {
                                                     return taskmodel::UndoNameMatch(
                                                         name, SheetUndoOperationNames());
                                                   },
                                                   [] { return std::make_unique<TUndoSheets>(); }});
    return true;
  }();
  (void)registered;
  static std::uint64_t serial = 0;
  if (!Sheets().contains(&sheet.Report()))
    Sheets()[&sheet.Report()] = {&sheet, ++serial};
}

void DetachSheetUndo(TRPForm &sheet) {
  // Items that recorded the sheet pass over it from now on. A sheet
  // detached already only looks: sheets freed side by side come here on
  // other threads.
  auto &sheets = Sheets();
  if (const auto found = sheets.find(&sheet.Report()); found != sheets.end())
    sheets.erase(found);
}

void RecordSheetUndo(TRPForm &sheet) {
  // A sheet made by a constructor that did not attach it is known from now.
  AttachSheetUndo(sheet);
  taskmodel::RecordUndoState(taskmodel::TUndoObject{nullptr, &sheet.Report(), nullptr});
}

} // namespace designer::model
