/*
 * Keeps two xBase logs, one looked up by unit and one appended to per changed cell. A submission
 * lookup builds a fixed-width key in the layout of the MAIN tag, seeks it and returns the row's
 * date. For the change log, TTaskChangeLog opens its TUpdatelogTable on first use, and that
 * opening creates a missing file or converts an older layout. Code widths must be set before a
 * table is opened, because they fix the field lengths of a newly created file.
 */
#include "units/logs/unit_logs.h"

#include "common/files/folder_tree.h"
#include "common/system/program_runs.h"
#include "common/tables/xbase_field_write.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "units/records/data_module.h"
#include "units/record_helpers.h"

namespace units {

namespace unit_logs_detail {

constexpr const char *ChangeLogFilter = ".NOT. DELETED()";

xbase::FieldDef LogField(const char *name, char type, int len) {
  return {name, type, len, 0, 0};
}

} // namespace unit_logs_detail

using namespace unit_logs_detail;

// CreateTable and the conversion in Open both take their layout from here, so a converted log ends
// up with the same fields and tags as a new one.
void ChangeLogLayout(int width, std::vector<xbase::FieldDef> &fields,
                     std::vector<xbase::TagDef> &tags) {
  fields = {LogField("BBQ", 'C', 8),       LogField("USERID", 'C', width),
            LogField("BTYPE", 'C', 1),     LogField("REGID", 'C', width),
            LogField("USERNAME", 'C', 40), LogField("COMPUTER", 'C', 30),
            LogField("RPF", 'C', 20),      LogField("CELLNAME", 'C', 20),
            LogField("CODE", 'C', 20),     LogField("VALUE", 'C', 15),
            LogField("OLDVALUE", 'C', 15), LogField("UPDATETIME", 'T', 8)};
  tags = {{ChangeLogMainTag, "BBQ+USERID+BTYPE+REGID", ChangeLogFilter, 0},
          {ChangeLogRegTag, "BBQ+REGID", ChangeLogFilter, 0}};
}

// --- Submission log ---------------------------------------------------------------------

std::string SubmitLogKey(std::string_view period, std::string_view unitCode, std::string_view type,
                         int width) {
  // Each part has a fixed length because the tag joins whole fields, blanks included. Period
  // "202401", code "0101", an empty type and width 6 give "202401--0101  0", 15 bytes.
  std::string bbq(period.substr(0, std::min<std::size_t>(period.size(), 8)));
  bbq.resize(8, '-');
  std::string t(type.substr(0, std::min<std::size_t>(type.size(), 1)));
  if (t.empty())
    t = "0";
  return bbq + PadToWidth(unitCode, width) + t;
}

TSubmitLog::TSubmitLog(xbase::Code4 *engine) : table_(engine ? *engine : dm().CBEngine1) {}

void TSubmitLog::Open(const std::string &fileName) {
  table_.Close();
  table_.TableName = fileName;
  xbase::Code4 &engine = table_.Engine();
  if (fs::FileExists(fileName)) {
    try {
      table_.Open();
    } catch (const rtl::Exception &) {
      // The engine may be shared and keeps its error code until it is cleared, which would disturb
      // later calls on it.
      engine.ErrorCodeSet(0);
      table_.Close();
      throw rtl::Exception(OpenDatabaseFailedText);
    }
  } else {
    const int width = CodeWidth > 0 ? CodeWidth : 18;
    table_.FieldDefs = {LogField("BBQ", 'C', 8),   LogField("USERID", 'C', width),
                        LogField("BTYPE", 'C', 1), LogField("USERNAME", 'C', 80),
                        LogField("DATE", 'C', 15), LogField("MEMO", 'C', 100)};
    table_.TagDefs = {{SubmitLogTag, "BBQ+USERID+BTYPE", ".NOT.DELETED()", xbase::r4unique}};
    try {
      const std::string folder = common::ExtractFilePath(fileName);
      if (!folder.empty())
        common::ForceDirectoryPath(folder);
      // The engine's default is changed for the creation only and falls back when the block ends,
      // also on an exception.
      taskmodel::TScopedValue<int> unique(engine.DefaultUnique, xbase::r4unique);
      table_.CreateTable();
    } catch (const rtl::Exception &) {
      engine.ErrorCodeSet(0);
      table_.Close();
      // A half-made file must not stay: the next Open would find it and try to open it instead of
      // creating it.
      taskmodel::DeleteTableFiles(fileName);
      throw rtl::Exception(CreateDatabaseFailedText);
    }
  }
}

std::string TSubmitLog::SubmitDate(std::string_view period, std::string_view unitCode,
                                   std::string_view type) {
  if (!table_.Active() || !table_.Handle()->Index() || !table_.Handle()->Index()->Tag(SubmitLogTag))
    return {};
  taskmodel::TRpPositionScope keep(table_, SubmitLogTag);
  const xbase::Field4 *code = table_.Handle()->Field("USERID");
  // The width comes from the file's own USERID field, since an existing file may have been created
  // with another CodeWidth. With a wrong width the type would sit at the wrong place in the key.
  if (!table_.Seek(SubmitLogKey(period, unitCode, type, code ? code->len : CodeWidth)))
    return {};
  return rtl::Trim(table_.GetFieldText("DATE"));
}

// --- Change log -------------------------------------------------------------------------

std::string ChangeLogFileName(const std::string &dataFolder) {
  std::string folder = dataFolder;
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
    folder += '\\';
  folder += "_LOG\\";
  common::ForceDirectoryPath(folder);
  return folder + "ChangeLOG.DBF";
}

// Discards an existing log of this name together with its rows; Open therefore calls it only when
// the file is missing.
void TUpdatelogTable::CreateTable() {
  Close();
  const std::string folder = common::ExtractFilePath(TableName);
  if (!folder.empty())
    common::ForceDirectoryPath(folder);
  ChangeLogLayout(CodeWidth > 0 ? CodeWidth : 18, FieldDefs, TagDefs);
  taskmodel::TScopedValue<bool> safety(Engine().Safety, false);
  taskmodel::DeleteTableFiles(TableName);
  taskmodel::TRpDataset::CreateTable();
}

void TUpdatelogTable::Open() {
  if (!fs::FileExists(TableName)) {
    CreateTable();
  } else {
    taskmodel::TRpDataset::Open();
    // The presence of USERNAME alone decides whether the layout is current.
    if (!FieldByName("USERNAME")) {
      // The older layout: its rows move into the current one. The rebuild
      // needs the table to itself; while another program has it open the
      // opening fails and the log stays as it is.
      std::vector<xbase::FieldDef> fields;
      std::vector<xbase::TagDef> tags;
      ChangeLogLayout(CodeWidth > 0 ? CodeWidth : 18, fields, tags);
      Close();
      {
        // Exclusive is raised just for this opening; the rebuild then works on the handle so
        // obtained, and the reopening below uses the earlier setting again.
        taskmodel::TScopedValue<bool> exclusive(Exclusive, true);
        taskmodel::TRpDataset::Open();
      }
      try {
        taskmodel::RebuildOpenTable(*this, fields, tags, {});
      } catch (...) {
        Close();
        throw;
      }
      taskmodel::TRpDataset::Open();
    }
  }
  if (Handle()->Index() && Handle()->Index()->Tag(ChangeLogMainTag))
    SetTag(ChangeLogMainTag);
}

// Lengths count bytes and a Chinese character takes two in GBK, so the 15-byte VALUE holds at most
// seven of them.
void TUpdatelogTable::SetChangeLogField(std::string_view name, std::string_view text) {
  // An unknown field raises the setter's error.
  const xbase::Field4 *field = FieldByName(name);
  SetFieldText(name, field ? gbk::Cut(text, static_cast<std::size_t>(field->len)) : text);
}

void TUpdatelogTable::SetChangeLogUpdateTime(rtl::TDateTime value) {
  // Reached only when the field is missing: the text setter is called for the error it raises,
  // before the date is written.
  if (!FieldByName("UPDATETIME"))
    SetFieldText("UPDATETIME", {});
  common::SetFieldDate(Handle(), "UPDATETIME", value);
}

TTaskChangeLog::TTaskChangeLog(taskmodel::TTask &task, xbase::Code4 &engine)
    : task_(task), table_(engine) {}

TUpdatelogTable &TTaskChangeLog::Table() {
  if (!table_.Active()) {
    // The width and file name must be in place before Open, which uses both; they are read again
    // only when the table is no longer active.
    table_.CodeWidth = task_.Options().Option.UnitCodeWidth();
    table_.TableName = ChangeLogFileName(task_.Paths().TaskFolder());
    table_.Open();
  }
  return table_;
}

// Computer and time are read once, so all rows of one call carry the same stamp. The table is
// opened even for an empty change list, and the flush comes once after the last row.
void TTaskChangeLog::Append(const taskmodel::TReportRecordKey &key, const std::string &reportName,
                            const std::vector<taskmodel::TCellChange> &changes) {
  TUpdatelogTable &table = Table();
  const std::string computer = common::system::GetComputerNameShort();
  const rtl::TDateTime now = rtl::Now();
  for (const taskmodel::TCellChange &change : changes) {
    table.BeginAppend();
    table.SetChangeLogBbq(key.Bbq);
    table.SetChangeLogUserId(key.UnitId);
    table.SetChangeLogBtype(key.Btype);
    table.SetChangeLogRegId(task_.RegInfo.UserId);
    table.SetChangeLogComputer(computer);
    table.SetChangeLogUserName(key.UnitName);
    table.SetChangeLogRpf(reportName);
    table.SetChangeLogCellName(change.CellName);
    table.SetChangeLogValue(change.NewValue);
    table.SetChangeLogOldValue(change.OldValue);
    table.SetChangeLogUpdateTime(now);
    table.Post();
  }
  table.Flush();
}

} // namespace units
