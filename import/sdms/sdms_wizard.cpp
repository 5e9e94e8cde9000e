/*
 * Carries the SDMS import from page to page around one engine object, which holds the options, the
 * script and the grouped files. The calls build on each other: leaving the option page sets the
 * mask and loads the script, leaving the folder page uses that mask to fill Pairs, Start reduces
 * the engine's files to the ticked pairs, and Run imports them. A step that cannot go on throws,
 * and the caller is expected to stay where it is.
 */
#include "import/sdms/sdms_wizard.h"

#include "common/files/file_paths.h"
#include "import/mapping_files.h"
#include "import/sdms/sdms_settings.h"
#include "import/wizards/monthly_wizard.h"
#include "platform/fs/files.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"

namespace import {

TSdmsImportWizard::TSdmsImportWizard(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                     IImportHost &host, calc::TTaskCalc *calc)
    : task_(task), engine_(task, tables, host, calc) {
  // Options must be loaded before Folder is taken from them. Without an options file the engine
  // keeps the values it was built with.
  const std::string options = TaskResourceFile(task, SdmsOptionFileName);
  if (fs::FileExists(options))
    engine_.Options.LoadFromFile(options);
  ScriptLines = ReadSdmsScript(task);
  Folder = engine_.Options.DataPath;
}

bool TSdmsImportWizard::ShowsDataTab() const {
  return task_.Context().IsSdmsTopUnit();
}

std::vector<std::string> TSdmsImportWizard::SettingLabels() const {
  const TSdMsOption &o = engine_.Options;
  return {std::string("行业代码:") + (o.Hydm.NeedTrans ? "转换为字母等打头的代码!" : "不转换!"),
          std::string("单位代码:") + (o.UnitCodeNeedTrans ? "根据设置产生" : "等于企业法人码!"),
          std::string("树型结构:") + (o.GenByFile ? "根据文件名产生" : "根据设置产生")};
}

std::string TSdmsImportWizard::FolderQuestion() const {
  return "你想将哪个目录下的数据导入到" + task_.TaskCaption + "下?";
}

void TSdmsImportWizard::LeaveOptionPage() {
  const std::string fault = CheckSdmsScriptLines(task_, ScriptLines, "表元对应设置,");
  if (!fault.empty())
    throw rtl::Exception(fault);
  // The mask starts again from all files, so letters chosen on an earlier visit do not linger.
  // With National and Foreign ticked it becomes "*[GW].*"; with NoLimit, or for a unit that is not
  // shown the data tab, it stays "*.*".
  Mask = "*.*";
  if (ShowsDataTab() && !NoLimit) {
    std::string letters;
    if (National)
      letters += 'G';
    if (Local)
      letters += 'D';
    if (Foreign)
      letters += 'W';
    if (Central)
      letters += 'H';
    if (letters.empty())
      throw rtl::Exception(SdmsNoLetterText);
    Mask = "*[" + letters + "].*";
  }
  // Loading comes last, so a faulty line or a missing letter leaves the engine's script unchanged.
  engine_.Script.Load(task_, ScriptLines);
}

void TSdmsImportWizard::LeaveFolderPage() {
  const std::string folder = CheckedSourceFolder(Folder);
  // The folder is remembered as entered, while the listing below uses the checked form. A
  // read-only login still gets the new DataPath in memory, but no options file is written.
  engine_.Options.DataPath = Folder;
  if (!task_.IsReadonlyLogin())
    engine_.Options.SaveToFile(TaskResourceFile(task_, SdmsOptionFileName));
  std::vector<std::string> files, others;
  ListSourceFiles(folder, Mask, files, others);
  engine_.CollectFiles(files);
  // The tree is rebuilt on each visit, so earlier ticks are lost and every new entry starts
  // ticked. A detail file whose main file is absent gets no entry.
  Pairs.clear();
  for (const TSdmsPeriodFiles &period : engine_.Files())
    for (const TSdmsUnitFiles &unit : period.Units)
      for (const TSdMsFile &pair : unit.Pairs) {
        if (pair.MainFile.empty() || !fs::FileExists(pair.MainFile))
          continue;
        Pairs.push_back({period.Period, task_.Context().BbqCaption(period.Period), unit.UnitCode,
                         common::ExtractFileName(pair.MainFile) + "  " +
                             common::ExtractFileName(pair.DetailFile),
                         pair.MainFile, pair.DetailFile, true});
      }
  if (Pairs.empty())
    throw rtl::Exception(SdmsNoFileText);
}

void TSdmsImportWizard::Start() {
  // The engine groups files itself, so the ticked pairs go back to it as a flat list. The detail
  // file is optional: an empty name or a file that is not there is left out, and the main file
  // goes alone.
  std::vector<std::string> files;
  for (const TSdmsPairEntry &pair : Pairs) {
    if (!pair.Ticked)
      continue;
    files.push_back(pair.MainFile);
    if (!pair.DetailFile.empty() && fs::FileExists(pair.DetailFile))
      files.push_back(pair.DetailFile);
  }
  engine_.CollectFiles(files);
  if (engine_.Files().empty())
    throw rtl::Exception(SdmsNothingTickedText);
}

std::vector<std::string> TSdmsImportWizard::Run(lib::IProgress *progress) {
  engine_.Progress = progress;
  const rtl::TDateTime start = rtl::Now();
  engine_.Run();
  const rtl::TDateTime end = rtl::Now();
  // A TDateTime counts days, so 86400 turns the difference into seconds, and adding 0.5 rounds to
  // the nearest one. For 3725 seconds the summary shows "01小时02分05秒": 3725 / 3600 is 1, 62 % 60 is
  // 2 and 3725 % 60 is 5.
  const long long seconds = static_cast<long long>((end - start) * 86400.0 + 0.5);
  const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  // The counts are read after the run. If the engine throws, the exception goes to the caller and
  // there is no summary.
  return {"",
          "",
          "开始时间" + rtl::FormatDateTime("hh:nn:ss", start),
          "结束时间" + rtl::FormatDateTime("hh:nn:ss", end),
          "一共耗时" + two(seconds / 3600) + "小时" + two(seconds / 60 % 60) + "分" +
              two(seconds % 60) + "秒",
          "",
          "一共导入" + std::to_string(engine_.FilesImported()) + "个SDMS文件!",
          "一共导入" + std::to_string(engine_.UnitsImported()) + "户!"};
}

} // namespace import
