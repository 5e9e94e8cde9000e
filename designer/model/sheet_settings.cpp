/*
 * Moves a sheet's extended settings between the report's pair text and sheet.Settings, and
 * completes the sheet before it is written. Reading joins the entries of ExtProps into one text,
 * takes two flags and the line colour from it and fills in audit texts that are empty. Saving
 * starts again from the joined text, so pairs it does not set pass through, and puts the result
 * back as a single entry.
 */
#include "designer/model/sheet_settings.h"

#include "common/text/text_routines.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace designer::model {

namespace {

// Entries are joined with no separator and line breaks are dropped, so a pair split over two
// entries becomes whole again.
std::string SettingsText(const taskmodel::TReport &report) {
  std::string text;
  for (int i = 0; i < report.ExtProps.Count(); ++i)
    text += report.ExtProps[i];
  return common::ReplaceAllText(text, "\r\n", "");
}

// Asks for presence and discards the value, so a pair with an empty value can be told from no
// pair.
bool HasKey(const std::string &text, const char *key) {
  std::string value;
  return taskmodel::KeyEntries(text).Get(key, value);
}

// "true" true, any other text false, nothing leaves the flag.
void ReadFlag(const std::string &text, const char *key, bool &flag) {
  // The comparison is exact: "TRUE" or "1" turns the flag off.
  const std::string value = taskmodel::GetKeyValue(text, key);
  if (!value.empty())
    flag = value == "true";
}

void ComputeAuditTexts(taskmodel::TReport &report) {
  taskmodel::CollectTagPrefixes(report);
  report.auditHash = taskmodel::ReportAuditHash(report);
}

} // namespace

void ReadSheetSettings(TRPForm &sheet) {
  taskmodel::TReport &report = sheet.Report();
  const std::string text = SettingsText(report);
  TSheetSettings &settings = sheet.Settings;
  ReadFlag(text, FxqRowisConditionKey, settings.FxqRowisCondition);
  ReadFlag(text, FromDirectSubUserKey, settings.FromDirectSubUser);
  // Unlike the flags, the colour does not keep its earlier value: without a pair it becomes 0.
  settings.LineColor = taskmodel::GetKeyInt(text, LineColorKey, 0);
  if (report.auditTagPreSet.empty())
    taskmodel::CollectTagPrefixes(report);
  if (report.auditHash.empty())
    report.auditHash = taskmodel::ReportAuditHash(report);
}

void PrepareSheetForSave(TRPForm &sheet) {
  taskmodel::TReport &report = sheet.Report();
  for (const auto &head : report.HeadCells)
    if (taskmodel::THeadMainCell *item = head ? head->HeadMainCell() : nullptr;
        item && rtl::Trim(item->Name).empty())
      item->Name = report.Labels().NewHeadCellName();
  ComputeAuditTexts(report);

  // Must be read before ExtProps is cleared below; it carries the existing pairs over.
  std::string text = SettingsText(report);
  const TSheetSettings defaults;
  const TSheetSettings &settings = sheet.Settings;
  taskmodel::SetKeyValue(text, "AdjustDatahead", report.AdjustDatahead);
  // The HasKey test lets an emptied key list overwrite the old pair instead of leaving it in
  // force.
  if (!report.MainKeyCells.empty() || HasKey(text, "D2mainindexdef"))
    taskmodel::SetKeyValue(text, "D2mainindexdef", report.MainKeyCells);
  // The default is true, so false is written even without a pair, while true is written just to
  // replace an existing one.
  if (settings.FxqRowisCondition != defaults.FxqRowisCondition ||
      HasKey(text, FxqRowisConditionKey))
    taskmodel::SetKeyBool(text, FxqRowisConditionKey, settings.FxqRowisCondition);
  if (settings.FromDirectSubUser != defaults.FromDirectSubUser ||
      HasKey(text, FromDirectSubUserKey))
    taskmodel::SetKeyBool(text, FromDirectSubUserKey, settings.FromDirectSubUser);
  if (settings.LineColor != defaults.LineColor || HasKey(text, LineColorKey))
    taskmodel::SetKeyInt(text, LineColorKey, settings.LineColor);
  taskmodel::SetKeyValue(text, "addprops", report.AddProps);
  taskmodel::SetKeyValue(text, "initdata", report.InitData);
  taskmodel::SetKeyBool(text, "useColorPlanColor", report.useColorPlanColor);
  taskmodel::SetKeyValue(text, "auditTagPreSet", report.auditTagPreSet);
  taskmodel::SetKeyValue(text, "auditHash", report.auditHash);
  // Keys and sequences are matched by index, so both arrays must keep the same order.
  for (std::size_t i = 0; i < taskmodel::StyleSequenceKeys.size(); ++i) {
    const std::string sequence = report.StyleSequences[i].GetText();
    if (!sequence.empty() || HasKey(text, taskmodel::StyleSequenceKeys[i]))
      taskmodel::SetKeyValue(text, taskmodel::StyleSequenceKeys[i], sequence);
  }
  report.ExtProps.Clear();
  report.ExtProps.Add(text);
}

} // namespace designer::model
