/*
 * Carries an edit of the own unit into the stored report tables and then into the unit list file.
 * A unit that turns from type "0" into another type has the units beside it placed under it;
 * otherwise its records are recoded in the given periods. The list file comes last, so an error
 * raised by the table changes leaves it untouched.
 */
#include "units/registry/own_unit_change.h"

#include "platform/fs/files.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/units/unit_code_changes.h"
#include "taskmodel/units/unit_records.h"
#include "units/list/user_list.h"

namespace units {

namespace own_unit_change_detail {

// The unit list's row of the own unit follows the change.
void RenameOwnUnitInUserList(const TOwnUnitTables &tables, const TOwnUnitChange &change) {
  if (tables.UserListPath.empty() || !fs::FileExists(tables.UserListPath))
    return;
  const bool recoded = change.NewUserId != change.OldUserId;
  if (!recoded && change.NewUserName == change.OldUserName)
    return;
  TUserList list(tables.UnitCodeWidth);
  list.Open(tables.UserListPath, false);
  // The old row is recoded only when no type "9" row has the new code yet, which avoids a
  // duplicate, and only when it sits directly under OwnUnitParentCode.
  if (!list.Locate(change.NewUserId, "9") && list.Locate(change.OldUserId, "9") &&
      list.GetUpid() == OwnUnitParentCode) {
    list.SetUserId(change.NewUserId);
    list.SetUpid(OwnUnitParentCode);
    list.Post();
  }
  // Children name their parent by code, so they are moved even when the row above was not recoded.
  if (recoded)
    list.ReplaceUpid(change.OldUserId, change.NewUserId);
  // This also serves a change of name alone, and a row that had the new code beforehand.
  if (list.Locate(change.NewUserId, "9")) {
    list.SetUpid(OwnUnitParentCode);
    list.SetUserName(change.NewUserName);
    list.Post();
  }
  list.Close();
}

} // namespace own_unit_change_detail

using namespace own_unit_change_detail;

void PropagateOwnUnitChange(const TOwnUnitTables &tables, const TOwnUnitChange &change) {
  // Without an old code there are no stored records to look for.
  if (change.OldUserId.empty())
    return;
  // "0" to "9" counts as becoming a summary unit; an empty old type does not, and takes the recode
  // branch.
  const bool becomesSummary = change.OldRegisterType == "0" && change.NewRegisterType != "0";
  if (becomesSummary && tables.UnitTable) {
    // The units beside the own unit become its children.
    if (change.OldUpId != change.NewUserId)
      for (const std::string &bbq : tables.Periods)
        taskmodel::SetParentCodeByTree(*tables.UnitTable, bbq, change.OldUpId, change.NewUserId,
                                        change.NewUserId, tables.UnitCodeWidth);
  } else if (!becomesSummary) {
    taskmodel::TUnitRecode recode;
    recode.OldId = change.OldUserId;
    recode.NewId = change.NewUserId;
    // The stored records still carry the old type, so that one is used; an empty type stands for
    // "0".
    recode.Btype = change.OldRegisterType.empty() ? "0" : change.OldRegisterType;
    recode.Periods = tables.Periods;
    recode.UnitCodeWidth = tables.UnitCodeWidth;
    recode.BbqKind = tables.BbqKind;
    recode.JournalFolder = tables.JournalFolder;
    recode.UnitFields.push_back({taskmodel::UnitNameField, change.NewUserName});
    if (tables.UnitReport) {
      const std::pair<const char *, const std::string *> codes[] = {
          {taskmodel::CreditCodeCellTitle, &tables.CreditCode},
          {taskmodel::TaxpayerCodeCellTitle, &tables.TaxpayerCode}};
      // The column of each code is found through its cell title in the unit report; a report
      // without that cell gets no value for it.
      for (const auto &[title, value] : codes)
        if (const taskmodel::TDataCell *cell = tables.UnitReport->DataCellByTitle(title))
          recode.UnitFields.push_back({cell->FieldName(), *value});
    }
    // With no periods there is nothing to recode, but the unit list below still follows the
    // change.
    if (!tables.Periods.empty())
      taskmodel::RecodeUnitInTables(tables.ReportTables, {tables.UnitTable}, recode);
  }
  RenameOwnUnitInUserList(tables, change);
}

} // namespace units
