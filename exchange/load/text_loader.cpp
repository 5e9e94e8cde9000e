#include "exchange/load/text_loader.h"

#include <algorithm>

#include "common/files/file_paths.h"
#include "common/text/text_escapes.h"
#include "exchange/access/task_access.h"
#include "exchange/load/package_lines.h"
#include "exchange/load/package_loader.h"
#include "exchange/packages/tax_text.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"

namespace exchange::load {

namespace {

// The head keys and the header text each sets.
std::string *TextHeadField(packages::TDataPackageHeader &header, const std::string &key) {
  if (key == "ID" || key == "USERID")
    return &header.UserId;
  if (key == "NAME" || key == "USERNAME")
    return &header.UserName;
  if (key == "BBQ")
    return &header.Bbq;
  if (key == "BTYPE")
    return &header.BType;
  if (key == "UPID")
    return &header.UpId;
  return nullptr;
}

// The report name of a line: what stands before its first ":".
std::string TextReportName(const std::string &line) {
  const std::size_t colon = line.find(':');
  return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

void BadTextPackage() {
  throw rtl::Exception("不合法的数据包！");
}

} // namespace

bool TTxtLoader::Load(const std::string &fileName) {
  fileName_ = fileName;
  base_ = common::ExtractFileName(fileName);
  base_ = base_.substr(0, base_.find('.'));
  ResetHeader();
  line_.clear();
  rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  TPackageLines lines(file);
  while (ReadUnit(lines)) {
  }
  return true;
}

void TTxtLoader::ResetHeader() {
  packages::TDataPackageHeader &header = loader_.header_;
  header.Bbq = packages::BbqFromTaxFileName(base_);
  header.UserId = packages::UserIdFromTaxFileName(base_, true);
  header.BType = "0";
  header.UpId = loader_.target_->GetOwnUserId();
  header.UserName.clear();
}

bool TTxtLoader::NextLine(TPackageLines &lines) {
  std::string raw;
  if (!lines.Next(raw)) {
    line_.clear();
    return false;
  }
  // Every line the writer makes ends with CR LF: a file that stops inside
  // a line was cut, and would store the part of a record that came over.
  if (lines.Unended())
    throw rtl::Exception(TextPackageCutText);
  line_ = rtl::Trim(raw);
  loader_.Idle();
  return true;
}

bool TTxtLoader::HeadLine() {
  const std::size_t equals = line_.find('=');
  if (equals == std::string::npos)
    return false;
  const std::string key = gbk::UpperCase(rtl::Trim(line_.substr(0, equals)));
  std::string *field = TextHeadField(loader_.header_, key);
  if (!field)
    return false;
  *field = rtl::Trim(line_.substr(equals + 1));
  return true;
}

bool TTxtLoader::ReadUnit(TPackageLines &lines) {
  ResetHeader();
  while (line_.empty() || HeadLine())
    if (!NextLine(lines))
      return false;
  const packages::TDataPackageHeader &header = loader_.header_;
  // A line that neither heads a unit nor names a report cannot be placed.
  if (header.Bbq.empty() || header.UserId.empty() || TextReportName(line_).empty())
    BadTextPackage();
  TLoadUnit unit{header.Bbq, header.UserId, header.BType, header.UpId, header.UserName};
  if (loader_.storing_)
    loader_.BeginUnit(unit, true);
  else
    loader_.CheckUnitKey(unit);
  bool more = true;
  for (;;) {
    if (!line_.empty()) {
      if (TextReportName(line_).empty())
        break;
      ReadReportLine();
    }
    if (!NextLine(lines)) {
      more = false;
      break;
    }
  }
  if (loader_.storing_)
    loader_.EndUnit();
  return more;
}

void TTxtLoader::ReadReportLine() {
  // The check pass reads every unit's values; the store pass the accepted.
  if (loader_.storing_ && !loader_.UnitAccepted())
    return;
  const std::string name = TextReportName(line_);
  std::string values = line_.substr(name.size() + 1);
  ITask &task = *loader_.target_;
  IRpReport *report = task.GetReportByName(name);
  const bool split = !report && (report = task.GetReportByName(name + "_1")) != nullptr;
  if (!report) {
    if (loader_.progress_ && loader_.storing_)
      loader_.progress_->SetDetail("找不到报表:" + name + "已被忽略!");
    return;
  }
  if (report->IsUnitReport() && gbk::UpperCase(base_).starts_with("KT")) {
    // The unit reports of these files may carry one field too many or too
    // few at either end.
    // Fields as they are read, so a comma inside quotes counts none.
    const int count = std::max<int>(1, static_cast<int>(SplitFields(values).size()));
    const int cells = report->GetDataCellCount();
    const bool leading = values.starts_with(",");
    if (count == cells && leading && report->IndexOfCellName("HH100") >= 0)
      values = values.substr(1) + ",";
    else if (count == cells + 1 && leading)
      values.erase(0, 1);
    else if (cells == count + 1)
      values += ",";
  }
  const std::vector<std::string> fields = SplitFields(values);
  std::size_t next = 0;
  StoreValues(*report, fields, next);
  if (!split || report->IsPlanar())
    return;
  // A report split over NAME_1, NAME_2, ... takes the line's values in turn.
  for (int part = 2; next < fields.size(); ++part) {
    IRpReport *more = task.GetReportByName(name + "_" + std::to_string(part));
    if (!more)
      break;
    StoreValues(*more, fields, next);
  }
}

void TTxtLoader::StoreValues(IRpReport &report, const std::vector<std::string> &fields,
                             std::size_t &next) {
  if (!loader_.IsReportIncluded(report)) {
    next += static_cast<std::size_t>(report.GetDataCellCount());
    return;
  }
  if (!loader_.storing_) {
    const bool planar = report.IsPlanar();
    for (int i = 0; i < report.GetDataCellCount() && next < fields.size(); ++i, ++next) {
      TRpDataCellInfo info;
      report.GetDataCellInfo(i, info);
      loader_.CheckValue(report.GetName(), info, common::DecodeSimpleEscapes(fields[next]));
    }
    if (planar) // the row's three tags
      next = std::min(fields.size(), next + 3);
    return;
  }
  const bool planar = report.IsPlanar();
  if (planar)
    loader_.AppendRow(report);
  else
    loader_.BeginReport(report);
  IRpReportData *data = report.GetData();
  const bool unitReport = report.IsUnitReport();
  for (int i = 0; i < report.GetDataCellCount() && next < fields.size(); ++i, ++next) {
    std::string value = common::DecodeSimpleEscapes(fields[next]);
    // An empty value does not wipe a unit's stored name, address, ...
    if (value.empty() && unitReport && !loader_.StoreEmptyValues && !data->GetValue(i).empty())
      continue;
    bool skip = false;
    if (loader_.onCell_) {
      TRpDataCellInfo info;
      report.GetDataCellInfo(i, info);
      loader_.onCell_(loader_.unit_, report.GetName(), info.FieldName, i, value, skip);
    }
    if (!skip)
      data->SetValue(i, value);
  }
  if (!planar) {
    loader_.EndReport(report);
    return;
  }
  auto tag = [&](const char *missing) {
    return next < fields.size() ? rtl::Trim(fields[next++]) : std::string(missing);
  };
  const std::string check = tag("1");
  const std::string total = tag("0");
  const std::string option = tag("");
  loader_.SetRowTags(report, option, total, check);
  loader_.PostOpenRecord(); // before the next line lets the window work
}

} // namespace exchange::load
