#include "exchange/load/stored_values.h"

#include <cmath>
#include <limits>

#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/text_routines.h"
#include "exchange/access/task_access.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace exchange::load {

namespace {

bool HasControlByte(const std::string &text) {
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F)
      return true;
  return false;
}

// A value as a message quotes it: one line, and short.
std::string Shown(const std::string &value) {
  constexpr std::size_t kShownBytes = 40;
  std::string text = common::RemoveControlChars(value);
  if (text.size() > kShownBytes)
    text = std::string(gbk::Cut(text, kShownBytes)) + "...";
  return text;
}

} // namespace

std::string UnitRefusalText(const std::string &code, const std::string &name,
                            const std::string &what) {
  return "单位" + Shown(code) + "(" + Shown(name) + ")" + what + "，没有装入该单位！";
}

std::string UnitCodeFault(taskmodel::TTask &task, const std::string &code,
                          const std::string &parent, bool ruleNeeded) {
  if (rtl::Trim(code).empty() || rtl::Trim(code) != code)
    return "代码为空或带有空格";
  const int width = task.Options().Option.UnitCodeWidth();
  if (static_cast<int>(code.size()) > width)
    return "代码长度超过报表户代码宽度" + std::to_string(width);
  if (HasControlByte(code))
    return "代码中有控制字符";
  // A code names files and folders of the unit (tax texts, data sets).
  if (gbk::Find(code, '/') != std::string::npos || gbk::Find(code, '\\') != std::string::npos ||
      code.find("..") != std::string::npos)
    return "代码中有路径符号";
  const taskmodel::TTaskCheckItem rule = task.UnitCodeCheck();
  if (rtl::Trim(rule.Text).empty())
    return {};
  auto *calculation = dynamic_cast<calc::TTaskCalc *>(task.ReturnReader);
  if (!calculation)
    return ruleNeeded ? "无法检查报表户代码规则" : std::string();
  calc::TTaskAudit audit(*calculation);
  if (audit.CheckUnitCodeRule(rule.Text, code, parent) || rule.IsWarning)
    return {};
  return rtl::Trim(rule.Note).empty() ? "不符合报表户代码规则" : rule.Note;
}

std::string UnitPeriodFault(const std::string &bbq, const std::string &btype) {
  if (bbq.size() > kBbqKeyWidth || HasControlByte(bbq))
    return "报表期\"" + Shown(bbq) + "\"不是" + std::to_string(kBbqKeyWidth) + "位的报表期代码";
  if (btype.size() > 1 || HasControlByte(btype))
    return "类型\"" + Shown(btype) + "\"不是一位的报表户类型";
  return {};
}

std::string CellValueFault(const TRpDataCellInfo &info, const std::string &value) {
  switch (info.DataType) {
  case 'C':
    if (static_cast<int>(value.size()) > info.Width)
      return "的数据长度" + std::to_string(value.size()) + "大于它的宽度" +
             std::to_string(info.Width);
    return {};
  case 'N':
  case 'F':
  case 'I': {
    // Most values are plain number texts, whose whole digits are counted
    // without reading the number; only one at the limit is read.
    if (info.DataType != 'I')
      if (const int whole = common::PlainNumberWholeDigits(value, info.Decimals); whole > 0) {
        const int room =
            info.Width - (value[0] == '-' ? 1 : 0) - (info.Decimals > 0 ? 1 + info.Decimals : 0);
        if (whole < room)
          return {};
        if (whole > room + 1)
          return "的数据" + Shown(value) + "超出了它的宽度" + std::to_string(info.Width);
      }
    if (rtl::Trim(value).empty())
      return {}; // stored as no value
    double number = 0;
    if (!rtl::TryStrToFloat(value, number) || !std::isfinite(number))
      return "的数据\"" + Shown(value) + "\"不是数值";
    bool fits = true;
    if (info.DataType == 'I') {
      fits = std::fabs(number) <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
    } else {
      // The field's fixed text: sign, the whole digits, the point and decimals.
      const double whole = std::fabs(number);
      const int room =
          info.Width - (number < 0 ? 1 : 0) - (info.Decimals > 0 ? 1 + info.Decimals : 0);
      // A number below 10^(room - 1) has at most `room` whole digits by any
      // count; only one near the limit needs its digits counted.
      static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      if (room >= 1 && room <= 16 && whole < kPowers[room - 1])
        return {};
      const int digits = whole < 1 ? 1 : static_cast<int>(std::floor(std::log10(whole))) + 1;
      fits = digits <= room;
    }
    if (!fits)
      return "的数据" + Shown(value) + "超出了它的宽度" + std::to_string(info.Width);
    return {};
  }
  default:
    return {};
  }
}

} // namespace exchange::load
