/*
 * Finds the first reason why a unit's key or a cell's value cannot be stored and returns it as
 * text. UnitCodeFault tests the plain text first, so the task's rule runs only on a code that
 * passed the rest. The faults do not name the unit; CheckUnitKey, for one, puts them through
 * UnitRefusalText.
 */
#include "exchange/load/stored_values.h"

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
  // Unsigned, because a GBK byte such as 0xB5 would be negative in a signed char and count as
  // below 0x20.
  for (const unsigned char c : text)
    if (c < 0x20 || c == 0x7F)
      return true;
  return false;
}

} // namespace

std::string UnitRefusalText(const std::string &code, const std::string &name,
                            const std::string &what) {
  return "单位" + common::ShownValue(code) + "(" + common::ShownValue(name) + ")" + what +
         "，没有装入该单位！";
}

std::string UnitCodeFault(taskmodel::TTask &task, const std::string &code,
                          const std::string &parent, bool ruleNeeded) {
  if (rtl::Trim(code).empty() || rtl::Trim(code) != code)
    return "代码为空或带有空格";
  const int width = task.Options().Option.UnitCodeWidth();
  // The length is in bytes, so a two-byte GBK character uses two of the width.
  if (static_cast<int>(code.size()) > width)
    return "代码长度超过报表户代码宽度" + std::to_string(width);
  if (HasControlByte(code))
    return "代码中有控制字符";
  // A code names files and folders of the unit (tax texts, data sets).
  if (gbk::Find(code, '/') != std::string::npos || gbk::Find(code, '\\') != std::string::npos ||
      code.find("..") != std::string::npos)
    return "代码中有路径符号";
  const taskmodel::TTaskCheckItem rule = task.UnitCodeCheck();
  // Without a rule text the code passes even when ruleNeeded is set and the task has no
  // calculation.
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
  // Nine bytes are refused at the width of 8, while a shorter or empty period passes here;
  // TTxtLoader refuses an empty one itself.
  if (bbq.size() > kBbqKeyWidth || HasControlByte(bbq))
    return "报表期\"" + common::ShownValue(bbq) + "\"不是" + std::to_string(kBbqKeyWidth) +
           "位的报表期代码";
  if (btype.size() > 1 || HasControlByte(btype))
    return "类型\"" + common::ShownValue(btype) + "\"不是一位的报表户类型";
  return {};
}

std::string CellValueFault(const TRpDataCellInfo &info, const std::string &value) {
  return common::FieldTextFault(info.DataType, info.Width, info.Decimals, value);
}

} // namespace exchange::load
