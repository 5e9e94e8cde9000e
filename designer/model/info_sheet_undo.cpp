/*
 * Saves and restores the kind of sheets together with the information-sheet code of their task, as
 * an item of the undo framework. AddState takes the values while a sheet is open, and Apply writes
 * them back to the sheets that are still open, marking sheet and task modified. The registration
 * at the end ties the item class to the operation's name.
 */
#include "designer/model/info_sheet_undo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_sheet_undo.h"
#include "platform/rtl/exception.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "taskmodel/undo/undo_items.h"

namespace designer::model {

namespace {

class TUndoInfoSheet : public taskmodel::TUndoItem {
public:
  TUndoInfoSheet() { ClassByte = 4; } // the property kind

  void AddState(const taskmodel::TUndoObject &object) override {
    const std::uint64_t serial = SheetSerial(object.Report);
    TRPForm *sheet = LiveSheet(object.Report, serial);
    if (!sheet)
      throw rtl::Exception(taskmodel::UndoCannotAcceptText + std::string("sheet"));
    // The first state of a sheet wins: adding it again within the operation must not replace the
    // old values with ones already changed.
    for (const TRecord &record : records_)
      if (record.Report == object.Report && record.Serial == serial)
        return;
    const TRpProject *task = sheet->Project();
    records_.push_back({object.Report, serial, object.Report->Kind, object.Report->StoredKindCode,
                        task ? task->Header.UnitReportName : std::string()});
  }
  void Clear() override { records_.clear(); }
  void ListObjects(std::vector<taskmodel::TUndoObject> &objects) override {
    for (const TRecord &record : records_)
      if (TRPForm *sheet = LiveSheet(record.Report, record.Serial))
        objects.push_back({nullptr, &sheet->Report(), nullptr});
  }
  void Apply() override {
    for (const TRecord &record : records_) {
      // The sheet is looked up again by pointer and serial, and the report is reached through the
      // sheet found. The stored pointer is not followed, since its report may be gone.
      TRPForm *sheet = LiveSheet(record.Report, record.Serial);
      if (!sheet)
        continue; // closed since
      sheet->Report().Kind = record.Kind;
      sheet->Report().StoredKindCode = record.StoredKind;
      sheet->SetModified(true);
      if (TRpProject *task = sheet->Project()) {
        // The code belongs to the task, so with several sheets of one task the last record's code
        // stays.
        task->Header.UnitReportName = record.InfoCode;
        task->Modified = true;
      }
    }
  }
  std::unique_ptr<taskmodel::TUndoItem> NewEmpty() const override {
    return std::make_unique<TUndoInfoSheet>();
  }

private:
  struct TRecord {
    const taskmodel::TReport *Report;
    std::uint64_t Serial;
    std::uint8_t Kind;
    int StoredKind;
    std::string InfoCode;
  };
  std::vector<TRecord> records_;
};

} // namespace

void RegisterInfoSheetUndo() {
  // The static's initialiser runs once, so repeated calls register nothing more.
  static const bool registered = [] {
    taskmodel::GetUndoFactory().RegisterItemClass(
        {[](std::string_view name) { return taskmodel::UndoNameMatch(name, {InfoSheetUndoText}); },
         [] { return std::make_unique<TUndoInfoSheet>(); }});
    return true;
  }();
  (void)registered;
}

} // namespace designer::model
