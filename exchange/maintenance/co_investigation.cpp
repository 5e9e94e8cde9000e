/*
 * Turns a tab-separated enterprise list into records, screens their codes, and writes accepted
 * enterprises into a task's unit list and its unit report for one period. Parsing comes first and
 * screening second; the two writers take what they are given without checking codes again. Both
 * writers look a code up with type "0" before appending, so an enterprise already present is not
 * appended again. TXcLoadDataHost reads RefusedCodes during a load, so its owner has to fill the
 * set beforehand.
 */
#include "exchange/maintenance/co_investigation.h"

#include "exchange/access/task_access.h"
#include "exchange/load/stored_values.h"
#include "exchange/maintenance/returned_data_form.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace exchange::maintenance {

namespace {

std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    // Empty fields are kept: "a\t\tb" gives "a", "", "b", and an empty line gives one empty field.
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos)
      return fields;
    from = tab + 1;
  }
}

} // namespace

std::vector<TXcEnterprise> ParseXcList(const std::string &text) {
  std::vector<TXcEnterprise> list;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    // With CRLF line ends the '\r' would otherwise stay on the last field and become part of the
    // group name.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() >= 3)
      list.push_back({fields[0], fields[1], fields[2]});
  }
  return list;
}

std::string XcCodeProblem(taskmodel::TTask &task, const std::string &code) {
  return load::UnitCodeFault(task, code, task.RegInfo.UserId, true);
}

int AddXcUnitsToList(ITask &task, const std::vector<TXcEnterprise> &chosen) {
  IUserList *list = task.GetUserList();
  if (!list)
    return 0;
  int added = 0;
  for (const TXcEnterprise &unit : chosen) {
    if (list->Locate(unit.Code, "0"))
      continue;
    list->Append();
    list->SetUserId(unit.Code);
    list->SetUpId(task.GetOwnUserId());
    list->SetUserName(unit.Name);
    list->SetBType("0");
    list->Post();
    ++added;
  }
  return added;
}

void MarkXcUnits(ITask &task, const std::string &bbq, const std::vector<TXcEnterprise> &chosen) {
  IRpReport *units = task.GetUnitReport();
  if (!units)
    return;
  IRpReportData *data = units->GetData();
  const std::string markField = UnitReportFieldOfTitle(task, kXcMarkTitle);
  const int recNo = data->GetRecNo();
  try {
    for (const TXcEnterprise &unit : chosen) {
      // Append is tried when Locate finds nothing; if both fail, this unit is passed over and the
      // loop goes on.
      if (!data->Locate(bbq, unit.Code, "0") && !data->Append(bbq, unit.Code, "0", unit.Name))
        continue;
      data->SetUpId(task.GetOwnUserId());
      // An empty markField means no column to mark, yet the parent is still set.
      if (!markField.empty())
        data->SetFieldValue(markField, "True");
    }
  } catch (...) {
    data->GotoRecNo(recNo);
    throw;
  }
  data->GotoRecNo(recNo);
}

bool TXcLoadDataHost::CheckUnitInList(load::TLoadUnit &unit) {
  if (RefusedCodes.count(unit.UserId)) {
    Detail("用户\"" + unit.UserName + "\"的代码" + unit.UserId + "未通过检查,拒绝载入！");
    return false;
  }
  return TLoadDataHost::CheckUnitInList(unit);
}

} // namespace exchange::maintenance
