/*
 * Splits one table into several files, one for each run of neighbouring rows with the same table
 * number. ChooseSource opens the source and must come before Split, which checks the settings,
 * counts the runs and then has WriteRun write them one after another. All of them move the one
 * cursor of source_: counting leaves it at the end, and each WriteRun leaves it on the first row
 * of the next run. Sources whose name starts with BBSJ also get their row gaps filled, and the
 * first table is folded into a second pair of columns.
 */
#include "tools/dunmere/dunmere_core.h"

#include "common/files/file_paths.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/name_value_text.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/engine_error.h"
#include "platform/xbase/i4api.h"

namespace dunmere {

namespace {

const char *const kRowField = "行号";

// Runs are told apart by this trimmed text, so padding in the field makes no difference.
std::string TableNumber(xbase::Field4 *field) {
  return rtl::Trim(common::FieldToText(field));
}

} // namespace

bool IsValidUnitCode(std::string_view code) {
  // The check ignores letter case, so g01 passes, but UnitCode itself stays as typed and goes into
  // the file names that way.
  const std::string upper = rtl::UpperCase(code);
  if (upper.size() != 3 || (upper[0] != 'G' && upper[0] != 'F' && upper[0] != 'D'))
    return false;
  for (char c : upper)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}

int MaxRowFromSettings(std::string_view text) {
  int value = kDefaultMaxRow;
  // A missing or unreadable value gives the default, whatever the call may have left in value.
  if (!common::GetTextIntValue(text, "k01maxrow", value, "\r\n", "="))
    return kDefaultMaxRow;
  return value;
}

std::vector<xbase::FieldDef> FieldDefsOf(xbase::Data4 &source) {
  std::vector<xbase::FieldDef> defs;
  // FieldJ counts from 1, so the last field is NumFields itself.
  for (int j = 1; j <= source.NumFields(); ++j) {
    const xbase::Field4 *f = source.FieldJ(j);
    defs.push_back({f->name, f->type, f->len, f->dec, f->Nullable() ? xbase::r4null : 0});
  }
  return defs;
}

// What WriteRun needs to know about one run. The field pointers belong to the open source table
// and are good only while it stays open.
struct TDunmereTool::TRun {
  std::string tableNumber;
  int ordinal = 0;
  std::string path;
  xbase::Field4 *numberField = nullptr;
  xbase::Field4 *rowField = nullptr; // BBSJ mode only
  int maxRow = kDefaultMaxRow;
};

TDunmereTool::TDunmereTool(IDunmereView &view, std::string settingsPath)
    : view_(view), settingsPath_(std::move(settingsPath)), source_(engine_) {
  // A result replaces an older file of its name.
  engine_.Safety = false;
}

TDunmereTool::~TDunmereTool() = default;

void TDunmereTool::ChooseSource(const std::string &path) {
  // Everything is cleared before the opening, so if Open throws, no path, field list or number
  // field of the earlier table remains.
  SourcePath.clear();
  FieldNames.Clear();
  NumberField.clear();
  source_.Close();
  source_.TableName = path;
  source_.Open();
  SourcePath = path;
  for (int j = 1; j <= source_.FieldCount(); ++j)
    if (source_.FieldAt(j)->type == 'C')
      FieldNames.Add(source_.FieldAt(j)->name);
}

// Returns the number of files written, or -1 after showing an error. The refusals all come before
// the first file is written; a failure in WriteRun leaves as an exception, with the files of
// earlier runs in place.
int TDunmereTool::Split() {
  skipped_.clear();
  if (!source_.Active()) {
    view_.ShowError("请指定数据库文件！");
    return -1;
  }
  if (!IsValidUnitCode(UnitCode)) {
    view_.ShowError(
        "请指定合法的单位代码！\r\n长度必须为三位，以“G”开头表示是国税，以“D”开头表示是地税");
    return -1;
  }
  xbase::Field4 *numberField = NumberField.empty() ? nullptr : source_.FieldByName(NumberField);
  if (!numberField) {
    view_.ShowError("请指定数据库文件中表示表号的字段名");
    return -1;
  }
  const std::string folder = rtl::Trim(DestFolder);
  if (folder.empty() || (!fs::DirectoryExists(folder) && !fs::ForceDirectories(folder))) {
    view_.ShowError("请指定目的目录名");
    return -1;
  }

  TRun run;
  run.numberField = numberField;
  if (common::StartsWith(rtl::UpperCase(common::ExtractFileName(SourcePath)), "BBSJ")) {
    std::string settings;
    // Without a readable settings file the default row limit stays.
    if (rtl::ReadWholeFile(settingsPath_, settings))
      run.maxRow = MaxRowFromSettings(settings);
    run.rowField = source_.FieldByName(kRowField);
    if (!run.rowField) {
      view_.ShowError("没有字段:\"行号\"");
      return -1;
    }
  }
  // The ordinal has two digits in the names the import reads: a hundredth
  // table would overwrite the first one, so such a source is refused whole.
  const int runs = CountRuns(numberField);
  if (runs > kMaxRuns) {
    view_.ShowError("数据库中有" + rtl::IntToStr(runs) + "张表，超过" + rtl::IntToStr(kMaxRuns) +
                    "张，无法分离！");
    return -1;
  }

  // A result must not replace the table being read.
  for (int k = 1; k <= runs; ++k)
    if (fs::ToNative(ResultPath(folder, k)) == fs::ToNative(SourcePath)) {
      view_.ShowError("请指定目的目录名");
      return -1;
    }

  int written = 0;
  // CountRuns has left the cursor at the end, so it is set back before writing.
  source_.First();
  while (!source_.Eof()) {
    run.tableNumber = TableNumber(numberField);
    run.ordinal = ++written;
    run.path = ResultPath(folder, run.ordinal);
    // Moves the cursor past the run. The loop has no step of its own and relies on this to end.
    WriteRun(run);
  }

  std::string info = "已成功分离" + rtl::IntToStr(written) +
                     "个文件!\r\n请使用ostrel系统的导入外部数据功能导入产生的数据包(rsw格式)";
  // Only the first table is ever folded, so the skipped rows all belong to it.
  if (!skipped_.empty()) {
    info += "\r\n第1张表有" + rtl::IntToStr(int64_t(skipped_.size())) +
            "行的行号无法折行，未写入，行号:";
    for (size_t i = 0; i < skipped_.size(); ++i) {
      if (i > 0)
        info += ',';
      info += rtl::IntToStr(skipped_[i]);
    }
  }
  view_.ShowInfo(info);
  return written;
}

// Ordinal 7 and unit code G01 give YB07G01.DBF in the folder.
std::string TDunmereTool::ResultPath(const std::string &folder, int ordinal) const {
  // Split refuses more runs than two digits can number.
  const int twoDigits = ordinal % 100;
  std::string path = common::IncludeTrailingBackslash(folder);
  path += "YB";
  path += char('0' + twoDigits / 10);
  path += char('0' + twoDigits % 10);
  path += UnitCode;
  path += ".DBF";
  return path;
}

// Counts changes between neighbours, not distinct numbers: 1, 1, 2, 1 makes three runs. The test
// for zero lets a first row with a blank number count, and an empty table gives 0.
int TDunmereTool::CountRuns(xbase::Field4 *numberField) {
  int runs = 0;
  std::string last;
  source_.First();
  for (bool more = !source_.Eof(); more; more = source_.Next()) {
    std::string t = TableNumber(numberField);
    if (runs == 0 || t != last)
      ++runs;
    last = std::move(t);
  }
  return runs;
}

void TDunmereTool::WriteRun(const TRun &run) {
  xbase::Data4 *source = source_.Handle();
  // An index left from an earlier table of this name would be opened with
  // the new one.
  fs::DeleteFile(run.path);
  fs::DeleteFile(common::ChangeFileExt(run.path, ".CDX"));
  xbase::TCBTable out(engine_);
  out.TableName = run.path;
  out.FieldDefs = FieldDefsOf(*source);
  try {
    out.CreateTable();
    // The result gets the same index tags as the source, if it has any.
    if (xbase::Index4 *index = source->Index()) {
      std::vector<xbase::TagDef> tags = index->Definitions();
      if (!tags.empty() && !xbase::i4create(out.Handle(), tags))
        xbase::RaisePendingEngineError(engine_, xbase::e4index);
    }
  } catch (const rtl::Exception &) {
    // The engine keeps its error code until it is cleared, and later calls on the shared engine
    // would still see it.
    engine_.ErrorCodeSet(0);
    throw rtl::Exception("不能创建数据库:" + fs::ShownPath(run.path));
  }
  xbase::Data4 *result = out.Handle();
  const bool bbsj = run.rowField != nullptr;
  // Table 1 is folded once it holds maxRow - 1 rows: row maxRow + i goes into
  // the second column pair of record i.
  long r = 1;
  // r is the row position due next. With maxRow 5 it reaches 5 after four rows; from then on row 6
  // goes into record 1 and row 7 into record 2, while row 5 itself gives target 0 and is listed as
  // skipped.
  auto folding = [&] { return bbsj && run.ordinal == 1 && r >= run.maxRow; };
  // On a failure the table object closes the result, keeping what was
  // written.
  while (!source_.Eof() && TableNumber(run.numberField) == run.tableNumber) {
    const long row = bbsj ? xbase::f4long(run.rowField) : 0;
    if (folding()) {
      const long target = row - run.maxRow;
      if (target < 1 || target > out.RecordCount()) {
        // Before the first record or past the last: no record to fold into.
        skipped_.push_back(row);
      } else {
        // Checked only when a row really has to be folded, so narrower tables that stay below the
        // limit are accepted.
        if (out.FieldCount() < 8)
          throw rtl::Exception("数据库的字段少于8个，无法折行:" + fs::ShownPath(SourcePath));
        out.GotoBookmark(target);
        xbase::f4assign(out.FieldAt(7), xbase::f4str(source->FieldJ(5)));
        xbase::f4assign(out.FieldAt(8), xbase::f4str(source->FieldJ(6)));
        out.Flush();
      }
      // The row is used up even when it was skipped; without this step the loop would meet it
      // again for ever.
      source_.Next();
      ++r;
      continue;
    }
    if (bbsj && row > r) {
      // Missing row numbers are filled with blank records that carry them.
      xbase::Field4 *outRow = result->Field(kRowField);
      // With r at 3 and a source row 6, blanks 3, 4 and 5 are appended and row 6 then follows as a
      // normal record.
      while (r <= row - 1) {
        out.AppendStart();
        xbase::f4assign(outRow, rtl::IntToStr(r));
        out.Post();
        if (folding())
          break;
        ++r;
      }
    }
    // The filling may have reached the limit. The source has not moved, so the same row comes
    // round again and is folded: with maxRow 5, row 8 goes into record 3.
    if (folding())
      continue;
    out.AppendStart();
    // Fields are matched by position, which holds because the result was created from the source's
    // own definitions.
    for (int j = 1; j <= out.FieldCount(); ++j)
      xbase::f4assignField(out.FieldAt(j), source->FieldJ(j));
    out.Post();
    source_.Next();
    ++r;
  }
  out.Close();
}

} // namespace dunmere
