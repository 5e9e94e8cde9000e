#include "tools/pellow/pellow_core.h"

#include "common/files/file_paths.h"
#include "common/tables/xbase_field_read.h"
#include "common/tables/xbase_field_write.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"

#include <cstdio>
#include <vector>

namespace pellow {

namespace {

const char *const kLacksFields = "您选择的数据文件缺少有效的字段，无法转换！";

// Sizes beyond these cannot make a table; a row number that large is damage.
constexpr int kMaxResultRows = 65000;

} // namespace

TPellowTool::TPellowTool(IPellowView &view, TOrderFactory order)
    : view_(view), order_(std::move(order)), source_(engine_) {
  // The result never replaces a file the user has not agreed to lose.
  engine_.Safety = true;
  engine_.LockDelay = 10; // five tries 100 ms apart
  // The result is a FoxPro 2.6 table, as the older system reads it: no
  // null flags, so a cell without a source row is blank.
  engine_.Compatibility = 26;
}

TPellowTool::~TPellowTool() = default;

void TPellowTool::ChooseSource(const std::string &path) {
  ConvertEnabled = false;
  SourcePath = path;
  Codes.Clear();
  CodeIndex = -1;
  view_.StateChanged();
  try {
    source_.Close();
  } catch (const rtl::Exception &) {
    // A close that fails leaves nothing open; the new table is opened anyway.
  }
  source_.TableName = rtl::Trim(path);
  try {
    source_.Open();
  } catch (const rtl::Exception &) {
    view_.ShowInfoBox(path + "\r\n可能正在被其他程序所使用！");
    return;
  }
  if (xbase::Field4 *code = source_.FieldByName("CODE")) {
    for (bool more = !source_.Eof(); more; more = source_.Next()) {
      std::string text = common::FieldToText(code);
      if (Codes.IndexOf(text) < 0) {
        Codes.Add(text);
        view_.StateChanged();
      }
    }
  }
  CodeIndex = Codes.Count() > 0 ? 0 : -1;
  GaugePosition = 0;
  ConvertEnabled = true;
  view_.StateChanged();
}

TFocus TPellowTool::Convert() {
  if (rtl::Trim(SourcePath).empty() || !source_.Active()) {
    view_.ShowInfoBox("请选择您要转换的Fendry历史数据！");
    return TFocus::SourcePath;
  }
  if (CodeIndex < 0 || CodeIndex >= Codes.Count()) {
    view_.ShowInfoBox(kLacksFields);
    return TFocus::None;
  }
  std::string result = rtl::Trim(ResultPath);
  const std::string folder = common::ExtractFilePath(result);
  if (folder.empty() || common::ExtractFileName(result).empty()) {
    view_.ShowInfoBox("请选择转换后的文件的保存位置！");
    return TFocus::ResultPath;
  }
  if (!fs::DirectoryExists(folder) && !fs::ForceDirectories(folder)) {
    view_.ShowInfoBox(folder + " 无法创建！");
    return TFocus::None;
  }
  if (rtl::UpperCase(common::ExtractFileExt(result)) != ".DBF") {
    result = common::ChangeFileExt(result, ".DBF");
    ResultPath = result;
    view_.StateChanged();
  }
  // Replacing the source itself would delete the table being read.
  if (fs::ToNative(result) == fs::ToNative(rtl::Trim(SourcePath))) {
    view_.ShowInfoBox("请选择转换后的文件的保存位置！");
    return TFocus::ResultPath;
  }

  xbase::Data4 *source = source_.Handle();
  if (!source->Field("CODE") || !source->Field("ROW") || !source->Field("PERIOD")) {
    view_.ShowInfoBox(kLacksFields);
    return TFocus::None;
  }
  // The data columns are the fields before the three keys; without any the
  // transposed table would have no record to write.
  columns_ = source->NumFields() - 3;
  if (columns_ <= 0) {
    view_.ShowInfoBox("数据文件中没有数据列，无法转换！");
    return TFocus::None;
  }

  GaugePosition = 0;
  ConvertEnabled = false;
  view_.StateChanged();
  struct EnableAgain {
    TPellowTool &tool;
    ~EnableAgain() {
      tool.ConvertEnabled = true;
      tool.view_.StateChanged();
    }
  } enableAgain{*this};

  std::unique_ptr<ISourceOrder> order = order_(*source);
  rtl::TStringList periods;
  ListHistoryPeriods(*order, periods);
  // The sizes are known before anything is written: a source without a
  // usable row number is refused instead of dividing by zero.
  rows_ = CountRows(*order);
  if (rows_ <= 0 || rows_ > kMaxResultRows) {
    view_.ShowInfoBox("数据文件中没有有效的行号，无法转换！");
    return TFocus::None;
  }
  if (fs::FileExists(result)) {
    if (!view_.AskConfirmBox("文件\"" + result + "\"\r\n已经存在，是否替换？"))
      return TFocus::None;
    fs::DeleteFile(result);
  }
  WriteResult(*order, periods, result);
  view_.ShowInfoBox("数据转换完成！");
  return TFocus::None;
}

void TPellowTool::ListHistoryPeriods(ISourceOrder &order, rtl::TStringList &periods) {
  const long remembered = source_.RecNo();
  auto restore = [&] {
    order.SelectTag("ROW");
    if (remembered >= 1 && remembered <= source_.RecordCount())
      order.Go(remembered);
  };
  try {
    xbase::Field4 *period = source_.FieldByName("PERIOD");
    order.SelectTag("PERIOD");
    for (order.First(); !order.Eof(); order.Next())
      periods.Add(common::FieldToText(period));
  } catch (...) {
    try {
      restore();
    } catch (const rtl::Exception &) {
      // The first failure is the one reported.
    }
    throw;
  }
  restore();
}

int TPellowTool::CountRows(ISourceOrder &order) {
  // The highest row number of the first ascending run of rows.
  long n = 0;
  for (order.First(); !order.Eof(); order.Next()) {
    long row = common::NamedFieldToInt(source_.Handle(), "ROW");
    if (n >= row)
      break;
    n = row;
    if (n > kMaxResultRows)
      break;
  }
  return int(n);
}

void TPellowTool::WriteResult(ISourceOrder &order, const rtl::TStringList &periods,
                              const std::string &resultPath) {
  xbase::Data4 *source = source_.Handle();
  xbase::Field4 *first = source->FieldJ(1);
  xbase::Field4 *sourceCode = source->Field("CODE");
  xbase::Field4 *sourceRow = source->Field("ROW");
  xbase::Field4 *sourcePeriod = source->Field("PERIOD");

  std::vector<xbase::FieldDef> defs;
  for (int i = 1; i <= rows_; ++i)
    defs.push_back({"ZD" + rtl::IntToStr(i), first->type, first->len, 0, 0});
  defs.push_back({"ROW", sourceCode->type, 4, 0, 0});
  defs.push_back({"CODE", sourceRow->type, sourceRow->len, 0, 0});
  defs.push_back({"PERIOD", sourcePeriod->type, sourcePeriod->len, 0, 0});
  // The result has no index: one left from an earlier table of this name
  // would be opened with it.
  fs::DeleteFile(common::ChangeFileExt(resultPath, ".CDX"));
  xbase::TCBTable out(engine_);
  out.TableName = resultPath;
  out.FieldDefs = std::move(defs);
  try {
    out.CreateTable();
  } catch (const rtl::Exception &) {
    throw rtl::Exception("不能创建数据库:" + fs::ShownPath(resultPath));
  }

  GaugeMax = Codes.Count() == 1 ? periods.Count() : int(source->RecCount() / rows_ / columns_);
  const std::string code = Codes[CodeIndex];
  // On a failure the table object closes the result, keeping what was
  // written.
  long running = 0;
  int j = 0;
  order.SelectTag("ROW");
  order.First();
  while (j < periods.Count()) {
    while (!order.Eof() && common::FieldToText(sourceCode) != code)
      order.Next();
    if (order.Eof())
      break;
    const long start = order.RecNo();
    for (int c = 0; c < columns_; ++c) {
      order.Go(start);
      out.AppendStart();
      char column[16];
      std::snprintf(column, sizeof column, "%.2d", c);
      xbase::f4assign(out.FieldAt(rows_ + 1), column);
      xbase::f4assignLong(out.FieldAt(rows_ + 2), ++running);
      xbase::f4assign(out.FieldAt(rows_ + 3), periods[j]);
      xbase::Field4 *value = source->FieldJ(c + 1);
      for (int i = 1; i <= rows_ && !order.Eof(); ++i) {
        common::CopyFieldValue(out.FieldAt(i), value);
        if (i < rows_)
          order.Next();
      }
      out.Post();
    }
    ++j;
    if (j == periods.Count()) {
      StepConversionGauge();
      break;
    }
    while (!order.Eof() && common::FieldToText(sourcePeriod) != periods[j])
      order.Next();
    if (order.Eof())
      break;
    StepConversionGauge();
  }
  out.Close();
}

void TPellowTool::StepConversionGauge() {
  if (++GaugePosition > GaugeMax)
    GaugePosition = 1;
  view_.StateChanged();
}

} // namespace pellow
