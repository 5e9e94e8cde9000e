/*
 * Exchanges taxpayer data with the tax office as XML: TNsrxxRequest::Export writes the taxpayer
 * ids of the period's units, and TNsrxxResponse reads the answer. LoadAnswer checks and unpacks an
 * answer file for both ImportFile and Convert. CollectTaxpayer then leads a taxpayer's elements
 * through TZgMapping to cell references and sums them, after which ImportFile writes them into the
 * report tables and Convert returns them as comma-separated text. Mode 1 fills the current-period
 * cells and mode 0 the previous-period ones from an answer one year older. The office map is
 * cached for the whole process and shared by the export and the file check.
 */
#include "import/taxml/tax_info_exchange.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "calc/task/task_eval_context.h"
#include "import/import_engine.h"
#include "import/taxml/xml_document.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/codes/unit_codes.h"
#include "units/records/record_keys.h"

namespace import {

namespace {

// --- The office map ------------------------------------------------------------

struct TZgdmCache {
  bool Loaded = false;
  std::vector<std::pair<std::string, std::string>> Entries; // office, unit; by office
};

// A single cache lives as long as the process. ZgdmEntries fills it on first use and
// ClearZgdmCache empties it.
TZgdmCache &ZgdmCache() {
  static TZgdmCache cache;
  return cache;
}

// Returns a reference into the cache, so it must not be held across ClearZgdmCache. A missing file
// gives an empty map that also counts as loaded, and the file is not looked for again until the
// cache is cleared.
const std::vector<std::pair<std::string, std::string>> &ZgdmEntries() {
  TZgdmCache &cache = ZgdmCache();
  if (cache.Loaded)
    return cache.Entries;
  cache.Entries.clear();
  const std::string text = fs::ReadFile(ZgdmFilePath()).value_or("");
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos)
      end = text.size();
    // Trimming also takes off the carriage return of a CRLF line. Because the line is trimmed
    // first, a blank found in it has text on both sides, so office and unit are both non-empty.
    const std::string line = rtl::Trim(std::string_view(text).substr(from, end - from));
    from = end + 1;
    const std::size_t blank = line.find_first_of(" \t");
    if (line.empty() || blank == std::string::npos)
      continue;
    const std::string office = rtl::Trim(line.substr(0, blank));
    const std::string unit = rtl::Trim(line.substr(blank));
    // A later line of the same office replaces the earlier one.
    auto same = std::find_if(cache.Entries.begin(), cache.Entries.end(),
                             [&](const auto &entry) { return rtl::SameText(entry.first, office); });
    if (same != cache.Entries.end())
      same->second = unit;
    else
      cache.Entries.emplace_back(office, unit);
  }
  // The order decides TaxOfficeCode's answer when several offices name the same unit: with offices
  // B and A both mapped to one unit, A is found first.
  std::stable_sort(cache.Entries.begin(), cache.Entries.end(), [](const auto &a, const auto &b) {
    return rtl::CompareText(a.first, b.first) < 0;
  });
  cache.Loaded = true;
  return cache.Entries;
}

// --- The mapping text ----------------------------------------------------------

struct TBuiltinMapping {
  const char *Element;
  int Block;
  const char *Current;
  const char *Previous;
};

// Entries of one block must stand together, with blocks rising from 0, because
// BuiltinZgMappingText starts a new block when the number changes. The block is part of the key:
// "ynseHj" occurs in blocks 0 and 1 with different cells.
constexpr TBuiltinMapping kBuiltinMappings[] = {
    {"qysdsHzbz", 0, "xxb->D6", "xxb->D6"},
    {"syslXse", 0, "B1->D3", "B1->F3"},
    {"jyzsXse", 0, "B1->D4", "B1->F4"},
    {"mdtCkhwXse", 0, "B1->D5", "B1->F5"},
    {"msXse", 0, "B1->D6", "B1->F6"},
    {"xxse", 0, "B1->D7", "B1->F7"},
    {"jxse", 0, "B1->D8", "B1->F8"},
    {"sqLdse", 0, "B1->D9", "B1->F9"},
    {"jxseZc", 0, "B1->D11", "B1->F11"},
    {"mdtHwytse", 0, "B1->D12", "B1->F12"},
    {"syslNsjcYbjse", 0, "B1->D13", "B1->F13"},
    {"ydkseHj", 0, "B1->D14", "B1->F14"},
    {"sjDkse", 0, "B1->D15", "B1->F15"},
    {"ynse", 0, "B1->D16", "B1->F16"},
    {"qmLdse", 0, "B1->D17", "B1->F17"},
    {"jyzsYnse", 0, "B1->D18", "B1->F18"},
    {"jyzsNsjcYbjse", 0, "B1->D19", "B1->F19"},
    {"ynseJze", 0, "B1->D20", "B1->F20"},
    {"ynseHj", 0, "B1->D22", "B1->F22"},
    {"qcWjse", 0, "B1->D23", "B1->F23"},
    {"bqYjse", 0, "B1->D24", "B1->F24"},
    {"qzFcYjse", 0, "B1->D25", "B1->F25"},
    {"qzBqjnqjse", 0, "B1->D26", "B1->F26"},
    {"qmWjse", 0, "B1->D27", "B1->F27"},
    {"qzQjse", 0, "B1->D28", "B1->F28"},
    {"jzjtSjTse", 0, "B1->D29", "B1->F29"},
    {"bqRkCbse", 0, "B1->D30", "B1->F30"},
    {"ysxse", 1, "B1->D31", "B1->F31"},
    {"jmse", 1, "B1->D33", "B1->F33"},
    {"zykcYnse", 1, "B1->D34", "B1->F34"},
    {"ynseHj", 1, "B1->D36", "B1->F36"},
    {"sqJssje", 1, "B1->D37", "B1->F37"},
    {"bqYjsj", 1, "B1->D38", "B1->F38"},
    {"qzyjse", 1, "B1->D39", "B1->F39"},
    {"qzQjse", 1, "B1->D40", "B1->F40"},
    {"bqYbtsjeHj", 1, "B1->D41", "B1->F41"},
    {"lrze", 2, "B1->E59", "B1->G59"},
    {"nstze", 2, "B1->E60", "B1->G60"},
    {"mbYqndKs", 2, "B1->E61", "B1->G61"},
    {"ynssde", 2, "B1->E62", "B1->G62"},
    {"sysl", 2, "B1->E63", "B1->G63"},
    {"ynsdse", 2, "B1->E64", "B1->G64"},
    {"jmsdse", 2, "B1->E65", "B1->G65"},
    {"sjYyjSdse", 2, "B1->E68", "B1->G68"},
    {"hsqjSjbtse", 2, "B1->E69", "B1->G69"},
    {"ynssdeBjdlre", 3, "B1->D72", "B1->F72"},
    {"ynssdeKmbYqjdkse", 3, "B1->D73", "B1->F73"},
    {"ynssdeKmbYqndkse", 3, "B1->D74", "B1->F74"},
    {"ynssdeBjdynssde", 3, "B1->D75", "B1->F75"},
    {"ynqySysl", 3, "B1->D76", "B1->F76"},
    {"ynqyYnqysdse", 3, "B1->D77", "B1->F77"},
    {"ynqySjzsl", 3, "B1->D78", "B1->F78"},
    {"ynqySjynqysdse", 3, "B1->D79", "B1->F79"},
    {"ynqyJmqysdse", 3, "B1->D80", "B1->F80"},
    {"yndfYndfsdse", 3, "B1->D81", "B1->F81"},
    {"yndfSjzsl", 3, "B1->D82", "B1->F82"},
    {"yndfSjyndfsdse", 3, "B1->D83", "B1->F83"},
    {"yndfJmdfsdse", 3, "B1->D84", "B1->F84"},
    {"yyjBjdyyjqysdse", 3, "B1->E85", "B1->G85"},
    {"hsqjSjbtse", 3, "B1->E86", "B1->G86"},
};

// These elements are fractions. CollectTaxpayer multiplies them by 100 instead of dividing by the
// unit divisor, and TCollected keeps the first value instead of adding up.
bool IsRateElement(const std::string &name) {
  return name == "sysl" || name == "ynqySysl" || name == "ynqySjzsl" || name == "yndfSjzsl";
}

// The mapping text read once: per block, element (upper case) to cell
// reference; the references of every line in order for the columns.
struct TZgMapping {
  std::vector<std::map<std::string, std::string>> Blocks;
  std::vector<std::string> References;

  // Blanks and tabs separate blocks, and line ends separate entries within a block. An entry
  // therefore must not contain blanks: "a = B1->D3" would break into several blocks and shift the
  // numbers of those that follow.
  explicit TZgMapping(const std::string &text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t start = text.find_first_not_of(" \t\r\n", at);
      if (start == std::string::npos)
        break;
      std::size_t end = text.find_first_of(" \t", start);
      if (end == std::string::npos)
        end = text.size();
      std::map<std::string, std::string> block;
      std::size_t line = start;
      while (line < end) {
        // A CRLF produces an empty entry between the two characters, which the test below drops
        // along with lines that have no "=".
        std::size_t stop = text.find_first_of("\r\n", line);
        if (stop == std::string::npos || stop > end)
          stop = end;
        const std::string entry = rtl::Trim(std::string_view(text).substr(line, stop - line));
        line = stop + 1;
        const std::size_t eq = entry.find('=');
        if (entry.empty() || eq == std::string::npos)
          continue;
        std::string reference = rtl::Trim(entry.substr(eq + 1));
        // A reference without a report name is given "xxb", so "D6" becomes "xxb->D6". Every
        // stored reference thus holds an arrow, which Convert relies on when it cuts the report
        // name off.
        if (reference.find("->") == std::string::npos)
          reference = "xxb->" + reference;
        // For an element repeated within a block the first cell stays in force, yet References
        // lists the later one too, so it still becomes a column in Convert.
        block.emplace(rtl::UpperCase(rtl::Trim(entry.substr(0, eq))), reference);
        References.push_back(reference);
      }
      Blocks.push_back(std::move(block));
      at = end;
    }
  }
  // A mapping with fewer blocks than kGroups leaves the elements of the later groups unmapped
  // instead of failing. The pointer is good as long as the mapping lives.
  const std::string *Find(int block, const std::string &element) const {
    if (block < 0 || block >= static_cast<int>(Blocks.size()))
      return nullptr;
    const auto it = Blocks[static_cast<std::size_t>(block)].find(rtl::UpperCase(element));
    return it == Blocks[static_cast<std::size_t>(block)].end() ? nullptr : &it->second;
  }
};

struct TGroupKind {
  const char *Element;
  int Block;
  const char *Tax;
};
constexpr TGroupKind kGroups[] = {{"zzsZb", 0, "增值税"},
                                  {"xfsZb", 1, "消费税"},
                                  {"qysdsZb", 2, "企业所得税"},
                                  {"wqsdsZb", 3, "外企所得税"}};

std::string Formatted(const char *format, const std::string &a) {
  std::string text = format;
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, a);
}

// The first call fills the leftmost mark, so b goes into the next one: "%s(%s)" with x and y gives
// "x(y)".
std::string Formatted(const char *format, const std::string &a, const std::string &b) {
  std::string text = Formatted(format, a);
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, b);
}

void Detail(lib::IProgress *progress, const std::string &text) {
  if (progress)
    progress->SetDetail(text);
}

void Status(lib::IProgress *progress, const std::string &text) {
  if (progress)
    progress->SetMessage(text);
}

std::string BaseName(const std::string &file) {
  const std::size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Reads the record the table stands on, so the caller has to position it first. Gives empty text
// if the unit list has no name field.
std::string UnitNameOfRecord(const taskmodel::TRpDataset &units) {
  return units.Fields().FieldByName(taskmodel::UnitNameField)
             ? rtl::Trim(units.GetFieldText(taskmodel::UnitNameField))
             : std::string();
}

taskmodel::TReport &UnitListReport(const taskmodel::TTask &task) {
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception("任务没有报表户名单表!");
  return *report;
}

// The 1000 of amounts in yuan the tables keep in thousands, unless the
// task's property JLDW names another divisor.
double UnitDivisor(const taskmodel::TTask &task) {
  // An absent JLDW gives 1000 and "10000" gives 10000. Text that is not a number, zero or a
  // negative value gives 1, which leaves amounts unscaled and avoids a division by zero.
  const std::string jldw = rtl::Trim(task.Options().ExtraProps.ValueOf("JLDW"));
  if (jldw.empty())
    return 1000;
  int divisor = 0;
  if (!rtl::TryStrToInt(jldw, divisor) || divisor <= 0)
    return 1;
  return divisor;
}

// The answer read whole.
struct TAnswer {
  TXmlDoc Outer, Content;
  // Points into Content, so it must not outlive the answer. It stays null when there is no inner
  // document or its root is not taxML, and the callers then count no children.
  TXmlNode *TaxMl = nullptr;
  std::string ReturnCode, ReturnMessage, Period;
  bool Succeeded = false;
};

// Takes what stands between the eighth character of the name and the first "_":
// "ABCDEFGH2005_1.xml" gives "2005". A name of eight characters or fewer gives empty text.
std::string AnswerYear(const std::string &file) {
  std::string name = BaseName(file);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name.resize(dot);
  const std::string rest = name.size() > 8 ? name.substr(8) : std::string();
  return rest.substr(0, rest.find('_'));
}

void LoadAnswer(const taskmodel::TTask &task, const std::string &file, int mode, TAnswer &answer,
                lib::IProgress *progress) {
  int year = 0;
  // A year that does not parse stays 0 here without harm, because CheckAnswerFile rejects such a
  // name before Period is used. In mode 0 the file's year is one behind the task's, so 2004 gives
  // the period "2005----".
  rtl::TryStrToInt(AnswerYear(file), year);
  answer.Period = std::to_string(mode == 0 ? year + 1 : year);
  answer.Period.resize(8, '-');
  const std::string reason = CheckAnswerFile(task, file, mode);
  if (!reason.empty())
    throw rtl::Exception("不规范的xml 文件：" + fs::ShownPath(file) + "!原因:" + reason);
  Status(progress, "正在载入文件:" + fs::ShownPath(file) + "...");
  answer.Outer.LoadFromFile(file);
  const TXmlNode *root = answer.Outer.Root();
  if (!root || !rtl::SameText(root->GetName(), "tiripPackage"))
    throw rtl::Exception("文件:" + fs::ShownPath(file) +
                         "不是税务机关的返回文件(缺少tiripPackage)!");
  if (const TXmlNode *state = root->FindChild("returnState")) {
    answer.ReturnCode = state->ChildText("returnCode");
    answer.ReturnMessage = state->ChildText("returnMessage");
  }
  // Only the code "000" counts as success. Without a returnState element the code is empty and the
  // answer is treated as failed.
  answer.Succeeded = answer.ReturnCode == "000";
  const TXmlNode *business = root->FindChild("businessContent");
  const TXmlNode *sub = business ? business->FindChild("subPackage") : nullptr;
  const TXmlNode *content = sub ? sub->FindChild("content") : nullptr;
  // The content element holds a second XML document as its text, which has to be parsed on its
  // own.
  if (content && !rtl::Trim(content->GetText()).empty()) {
    answer.Content.LoadText(content->GetText(), file + "(content)");
    TXmlNode *inner = answer.Content.Root();
    answer.TaxMl = inner && rtl::SameText(inner->GetName(), "taxML") ? inner : nullptr;
  }
  Status(progress, "文件:" + fs::ShownPath(file) + "载入完毕!");
}

// Values of one taxpayer by cell reference, in the order first met.
struct TCollected {
  std::vector<std::pair<std::string, double>> Values;
  // Amounts that reach the same cell are added, rates are not: 12 and then 3 give 15, but a rate
  // of 25 met twice stays 25. The list is searched from the start so that the order of first
  // meeting is kept.
  void Add(const std::string &reference, double value, bool rate) {
    for (auto &[ref, stored] : Values)
      if (ref == reference) {
        if (!rate)
          stored += value;
        return;
      }
    Values.emplace_back(reference, value);
  }
};

// Walks an nsrssxx element's indicators through the mapping: each mapped
// element's text as a number scaled for its cell.
void CollectTaxpayer(const TXmlNode &taxpayer, const TZgMapping &mapping, double divisor,
                     const std::string &id, TCollected &collected,
                     const std::function<void(const std::string &)> &detail) {
  // Unmapped elements are passed over. Empty text counts as 0 and is still collected, so it ends
  // up as a zero in the cell; other text that is not a number raises and stops the whole run.
  const auto add = [&](const std::string &element, const std::string &text, int block) {
    const std::string *reference = mapping.Find(block, element);
    if (!reference)
      return;
    detail("正在导入指标:" + element + "...");
    double value = 0;
    const std::string trimmed = rtl::Trim(text);
    if (!trimmed.empty() && !rtl::TryStrToFloat(trimmed, value, rtl::TFloatSyntax::Plain))
      throw rtl::Exception("纳税人" + id + "的指标" + element + "的值\"" + trimmed + "\"不是数字!");
    const bool rate = IsRateElement(element);
    // With a divisor of 1000 an amount of 5000 becomes 5, while a rate of 0.25 becomes 25.
    collected.Add(*reference, rate ? value * 100 : value / divisor, rate);
  };
  // This element stands directly under the taxpayer rather than inside a group, so the loop below
  // would not reach it. It is looked up in block 0.
  const std::string hzbz = taxpayer.ChildText("qysdsHzbz");
  if (!rtl::Trim(hzbz).empty())
    add("qysdsHzbz", hzbz, 0);
  // Goes by group kind first, so values are collected in the order of kGroups whatever the order
  // in the file. Group elements that occur more than once are all read, and their amounts add up.
  for (const TGroupKind &group : kGroups)
    for (int i = 0; i < taxpayer.ChildCount(); ++i) {
      const TXmlNode &node = *taxpayer.Child(i);
      if (node.GetName() != group.Element)
        continue;
      for (int j = 0; j < node.ChildCount(); ++j)
        add(node.Child(j)->GetName(), node.Child(j)->GetText(), group.Block);
    }
}

// The report and data cell a reference names for the import; nullptr for
// a variable-length report or a cell the report lacks.
taskmodel::TDataCell *MappedCell(const taskmodel::TTask &task, const std::string &reference,
                                 taskmodel::TReport *&report) {
  // A name that finds no report leads to the unit-list report, which is how "xxb->D6" resolves
  // when no report is called xxb. report is set even when the result is nullptr, so callers must
  // test the cell.
  const std::size_t arrow = reference.find("->");
  const std::string name = arrow == std::string::npos ? "xxb" : reference.substr(0, arrow);
  report = taskmodel::FileReportOf(task, name);
  if (!report)
    report = &UnitListReport(task);
  if (report->IsPlanar())
    return nullptr;
  const std::string cell = arrow == std::string::npos ? reference : reference.substr(arrow + 2);
  return report->DataCellByRef(cell);
}

// Tests the number as text against the rules of its cell. ImportFile calls it while planning, so a
// refused value raises before a table is changed.
std::string CheckedValueText(const taskmodel::TDataCell &cell, double value,
                             const std::string &unit, const taskmodel::TReport &report,
                             const std::string &reference) {
  std::string text = rtl::FloatToStr(value);
  if (const std::string fault = CellTextFault(cell, text); !fault.empty())
    throw rtl::Exception("单位 " + unit + " 报表 " + report.Name + " 表元 " + reference + fault +
                         "。");
  return text;
}

} // namespace

std::string ZgdmFilePath() {
  return fs::FromNative(win::SettingsFolder()) + "\\" + ZgdmFileName;
}

// Needed after the map file has changed, since ZgdmEntries would otherwise go on using the entries
// it read before.
void ClearZgdmCache() {
  ZgdmCache() = TZgdmCache{};
}

std::string NsrxxFileName(const std::string &period, const std::string &officeCode) {
  return "QorvNSRXX" + period.substr(0, 4) + "_" + officeCode + ".xml";
}

// An entry in the office map wins. Otherwise the code is one leading digit and the unit code,
// brought to 11 characters: "2" and "110000" give "21100000000", and a longer unit code is cut.
// The first seven characters are thus the digit and the six-character area, the part
// CheckAnswerFile compares.
std::string TaxOfficeCode(const taskmodel::TTask &task, const std::string &unitCode) {
  for (const auto &[office, unit] : ZgdmEntries())
    if (rtl::SameText(unit, unitCode))
      return office;
  std::string code;
  if (units::tUserIdFunc::AreaCodeOf(unitCode) == "000000")
    code = "0";
  else
    code = task.RegInfo.Guid == "{021B6CB9-912C-4824-AE66-62D29331F28F}" ? "1" : "2";
  code += unitCode;
  code.resize(11, '0');
  return code;
}

std::string BuiltinZgMappingText(bool currentPeriod) {
  std::string text;
  int block = 0;
  for (const TBuiltinMapping &entry : kBuiltinMappings) {
    // The line of blanks is what makes TZgMapping start its next block, so the text read back has
    // the block numbers of the table.
    if (entry.Block != block) {
      text += std::string(16, ' ') + "\r\n";
      block = entry.Block;
    }
    std::string element = entry.Element;
    // The spelling makes no difference to the lookup, because TZgMapping compares elements in
    // upper case.
    if (!currentPeriod && element == "mdtHwytse")
      element = "MdtHwytse";
    text += element + "=" + (currentPeriod ? entry.Current : entry.Previous) + "\r\n";
  }
  return text;
}

std::string ZgMappingFilePath(const taskmodel::TTask &task) {
  return task.Paths().ResourcePath() + "\\" + ZgMappingFileName;
}

// The mapping file applies to the current period alone; the previous period uses the built-in
// text. A file that can be read wins even when it is empty, and then nothing is mapped.
std::string ZgMappingText(const taskmodel::TTask &task, bool currentPeriod) {
  if (currentPeriod)
    if (std::optional<std::string> text = fs::ReadFile(ZgMappingFilePath(task)))
      return *text;
  return BuiltinZgMappingText(currentPeriod);
}

std::string TNsrxxRequest::Export(const std::string &folder, int mode) {
  Count = 0;
  FileName.clear();
  std::string unitPeriod = Period;
  // Mode 0 lists the units of the year before: "2005----" selects the units of "2004----". The
  // date range and the file name still follow Period.
  if (mode == 0 && Period.size() >= 4) {
    int year = 0;
    rtl::TryStrToInt(Period.substr(0, 4), year);
    unitPeriod = std::to_string(year - 1) + Period.substr(4);
  }
  Status(Progress, "正在生成导出文件....");
  TXmlDoc doc;
  doc.Encoding = "UTF-8";
  TXmlNode &root = doc.AddChild("taxML");
  root.Attributes = {{"xmlns", TaxMlNamespace},
                     {"xmlns:xsi", XsiNamespace},
                     {"xsi:type", "zdsyGsSwjgNsrssxxResponse"},
                     {"cnName", "国家税务局重点税源纳税人识别号导入"},
                     {"name", "zdsyGsSwjgNsrssxxResponse"},
                     {"version", "SW5001-2005"}};
  const std::string office = TaxOfficeCode(Task, Task.RegInfo.UserId);
  root.AddChild("swjgDm").SetText(office);
  TXmlNode &sssq = root.AddChild("sssq");
  const std::string year = Period.substr(0, 4);
  sssq.AddChild("rqQ").SetText(year + "0101");
  sssq.AddChild("rqZ").SetText(year + "1231");

  taskmodel::TRpDataset &units = Tables.TableOf(UnitListReport(Task))->Table();
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  // Works on the record the units table stands on, so both branches below position it first.
  // Records of a type other than "0" are not exported.
  const auto add = [&] {
    if (units.GetFieldText(taskmodel::BtypeField) != "0")
      return;
    const std::string code = rtl::Trim(units.GetFieldText(taskmodel::UnitIdField));
    const std::string name = UnitNameOfRecord(units);
    Detail(Progress, Formatted("正在导出报表户:%s(%s)...", name, code));
    root.AddChild("nsrsbh").SetText(code);
    ++Count;
    Detail(Progress, Formatted("报表户:%s(%s)导出完成!", name, code));
  };
  if (!Selection.empty()) {
    std::vector<std::string> entries;
    // Cuts the selection at its commas; "<=" lets the last piece through and also ends the loop,
    // as from then passes the size. The pieces are record numbers, and one that is no number or
    // finds no record is skipped but still counts for the progress.
    for (std::size_t from = 0; from <= Selection.size();) {
      std::size_t comma = Selection.find(',', from);
      if (comma == std::string::npos)
        comma = Selection.size();
      entries.push_back(Selection.substr(from, comma - from));
      from = comma + 1;
    }
    if (Progress)
      Progress->SetRange(0, static_cast<int>(entries.size()), 1, 0);
    for (const std::string &entry : entries) {
      int record = -1;
      if (rtl::TryStrToInt(rtl::Trim(entry), record) && record >= 0 && units.GotoRecNo(record))
        add();
      lib::StepProgress(Progress);
    }
  } else {
    const std::string prefix = units::PadBbqKey(unitPeriod);
    for (bool found = units.Seek(prefix); found; found = units.SeekNext(prefix)) {
      add();
      lib::StepProgress(Progress);
    }
  }
  if (Progress)
    Progress->SetPosition(Progress->GetMax(0), 0);
  Status(Progress, "正在生成文件!");
  if (!fs::ForceDirectories(folder))
    throw rtl::Exception("无效的路径名:" + fs::ShownPath(folder));
  std::string target = folder;
  if (!target.empty() && target.back() != '\\')
    target += '\\';
  target += NsrxxFileName(Period, office);
  doc.SaveToFile(target);
  // Set after the save, so a failed export leaves the name empty, as it was cleared at the start.
  FileName = target;
  const std::string message = "导出文件生成完毕!共导出" + std::to_string(Count) + "纳税人!";
  Status(Progress, message);
  return message;
}

// Returns the reason for a refusal, or empty text when the file fits. The tests build on one
// another: the name is taken apart after the file is known to be XML, because the cut at the last
// dot needs a dot to be there.
std::string CheckAnswerFile(const taskmodel::TTask &task, const std::string &file, int mode) {
  if (!fs::FileExists(file))
    return "文件不存在!";
  if (!IsXmlFileName(file))
    return "不是xml 格式文件!";
  std::string name = BaseName(file);
  name.resize(name.rfind('.'));
  const std::string rest = name.size() > 8 ? name.substr(8) : std::string();
  const std::size_t underscore = rest.find('_');
  const std::string yearPart = rest.substr(0, underscore);
  const std::string officePart = underscore == std::string::npos ? "" : rest.substr(underscore + 1);
  int year = 0;
  if (yearPart.size() != 4 || !rtl::TryStrToInt(yearPart, year))
    return std::string("xml文件名不符合命名规则!请参考帮助中的文件命名规则!") + AnswerFileNameRule;
  const std::string period = task.Context().CurrentBbq;
  int expected = 0;
  rtl::TryStrToInt(period.substr(0, 4), expected);
  // In mode 0 the answer covers the year before the task's current period: with 2005 current, the
  // file name must say 2004.
  if (mode == 0)
    --expected;
  if (year != expected)
    return "当前需要对比的数据期:" + std::to_string(expected) + "与xml 文件数据期:" + yearPart +
           "不符合!";
  // Only the leading digit and the six-character area must agree, so "21100000000" accepts a file
  // whose office part starts with "2110000".
  const std::string own = TaxOfficeCode(task, task.RegInfo.UserId).substr(0, 7);
  const std::string theirs = officePart.substr(0, 7);
  if (own != theirs)
    return "当前需要对比的税务机关:" + own + "与xml 文件中的税务机关:" + theirs + "不符合!";
  return {};
}

// Raises for a file that does not fit or a value that cannot be stored, but returns a message when
// the office itself reports failure. In that case FailedIds holds the refused ids and no table is
// touched.
std::string TNsrxxResponse::ImportFile(const std::string &file, int mode) {
  totals::CheckSumWritable(Task);
  TAnswer answer;
  LoadAnswer(Task, file, mode, answer, Progress);
  Succeeded = answer.Succeeded;
  ReturnCode = answer.ReturnCode;
  ReturnMessage = answer.ReturnMessage;
  FailedIds.clear();
  const int count = answer.TaxMl ? answer.TaxMl->ChildCount() : 0;
  std::string message;
  if (!Succeeded) {
    Status(Progress, "纳税人校验失败!");
    for (int i = 0; i < count; ++i)
      if (answer.TaxMl->Child(i)->GetName() == "nsrsbh") {
        FailedIds.push_back(answer.TaxMl->Child(i)->GetText());
        Detail(Progress, FailedIds.back() + "未通过校验!");
      }
    message = "纳税人校验失败!";
    if (answer.TaxMl)
      message += "共" + std::to_string(FailedIds.size()) + "纳税人没通过校验！";
    Status(Progress, message);
    return message;
  }
  Status(Progress, "开始导入数据请等待...");
  const TZgMapping mapping(ZgMappingText(Task, mode == 1));
  const double divisor = UnitDivisor(Task);
  taskmodel::TReport &unitReport = UnitListReport(Task);
  taskmodel::TRpDataset &units = Tables.TableOf(unitReport)->Table();
  const int width = Tables.Options().UnitCodeWidth;
  // Planned first, so that nothing is written when a value is refused.
  struct TWrite {
    taskmodel::TReport *Report;
    std::string Unit;
    std::vector<std::pair<std::string, std::string>> Fields;
  };
  std::vector<TWrite> plan;
  if (Progress)
    Progress->SetRange(0, count, 1, 0);
  for (int i = 0; i < count; ++i) {
    const TXmlNode &taxpayer = *answer.TaxMl->Child(i);
    if (taxpayer.GetName() == "nsrssxx") {
      const std::string code = rtl::Trim(taxpayer.ChildText("nsrsbh"));
      units.SetTag(taskmodel::MainIndexTag);
      // A taxpayer missing from the unit list of the period is reported in the progress detail and
      // passed over; the others are still imported.
      if (code.empty() || !taskmodel::SeekUnitKeyInTable(units, answer.Period, code, "0", width)) {
        Detail(Progress, Formatted("报表户:%s不存在!", code));
      } else {
        const std::string name = UnitNameOfRecord(units);
        Detail(Progress, Formatted("正在导入报表户:%s(%s)...", name, code));
        TCollected collected;
        CollectTaxpayer(taxpayer, mapping, divisor, code, collected,
                        [this](const std::string &line) { Detail(Progress, line); });
        for (const auto &[reference, value] : collected.Values) {
          taskmodel::TReport *report = nullptr;
          taskmodel::TDataCell *cell = MappedCell(Task, reference, report);
          if (!cell)
            continue;
          const std::string text = CheckedValueText(*cell, value, code, *report, reference);
          // One plan entry gathers all fields of a unit in one report, so its record is sought and
          // written once. If a taxpayer occurs twice in the answer, its fields join the same entry
          // and the later text of a field wins.
          auto it = std::find_if(plan.begin(), plan.end(), [&](const TWrite &write) {
            return write.Report == report && write.Unit == code;
          });
          if (it == plan.end())
            it = plan.insert(plan.end(), TWrite{report, code, {}});
          it->Fields.emplace_back(cell->FieldName(), text);
        }
        Detail(Progress, Formatted("报表户:%s(%s)导入完成!", name, code));
      }
    }
    lib::StepProgress(Progress);
  }
  for (const TWrite &write : plan) {
    taskmodel::TRpDataset &table = Tables.TableOf(*write.Report)->Table();
    table.SetTag(taskmodel::MainIndexTag);
    const auto put = [&] {
      for (const auto &[field, text] : write.Fields)
        table.SetFieldText(field, text);
    };
    // A unit may be in the unit list and still have no record in this report. One is then
    // appended, with period, code and type set first so that later seeks can find it.
    if (taskmodel::SeekUnitKeyInTable(table, answer.Period, write.Unit, "0", width)) {
      taskmodel::RewriteCurrentRecord(table, put);
      continue;
    }
    table.BeginAppend();
    table.SetFieldText(taskmodel::BbqField, answer.Period);
    table.SetFieldText(taskmodel::UnitIdField, write.Unit);
    table.SetFieldText(taskmodel::BtypeField, "0");
    put();
    table.Post();
  }
  message = "数据导入完毕!";
  if (answer.TaxMl)
    message += "共导入" + std::to_string(count) + "户数据!";
  Status(Progress, message);
  return message;
}

// Changes no table, and so needs no check that the task is writable. When the office reported
// failure the result is a message instead of the table, so callers have to look at Succeeded;
// FailedIds is not filled here.
std::string TNsrxxResponse::Convert(const std::string &file, int mode) {
  TAnswer answer;
  LoadAnswer(Task, file, mode, answer, Progress);
  Succeeded = answer.Succeeded;
  ReturnCode = answer.ReturnCode;
  ReturnMessage = answer.ReturnMessage;
  const int count = answer.TaxMl ? answer.TaxMl->ChildCount() : 0;
  if (!Succeeded) {
    int failed = 0;
    for (int i = 0; i < count; ++i)
      if (answer.TaxMl->Child(i)->GetName() == "nsrsbh")
        ++failed;
    std::string message = "纳税人校验失败!";
    if (answer.TaxMl)
      message += "共" + std::to_string(failed) + "纳税人没通过校验！";
    return message;
  }
  const TZgMapping mapping(ZgMappingText(Task, mode == 1));
  const double divisor = UnitDivisor(Task);
  taskmodel::TReport &unitReport = UnitListReport(Task);
  std::string text = "ID,NAME";
  for (const std::string &reference : mapping.References) {
    std::string column = reference;
    // "xxb->D6" becomes the heading "D6" and "B1->D3" becomes "B1_D3". TTaxComparison reads such
    // headings back: a name without "_" is looked up in the unit-list report.
    if (rtl::LowerCase(column).find("xxb") != std::string::npos)
      column = column.substr(column.find("->") + 2);
    for (std::size_t at = column.find("->"); at != std::string::npos; at = column.find("->"))
      column.replace(at, 2, "_");
    text += "," + column;
  }
  for (int i = 0; i < count; ++i) {
    lib::StepProgress(Progress);
    const TXmlNode &taxpayer = *answer.TaxMl->Child(i);
    TCollected collected;
    std::string id, name;
    if (taxpayer.GetName() == "nsrssxx") {
      name = rtl::Trim(taxpayer.ChildText("nsrsbh"));
      // The values are written without quotes, so a comma or line break in the id would shift the
      // columns of the row.
      if (name.find_first_of(",\r\n") != std::string::npos)
        throw rtl::Exception("纳税人识别号\"" + name + "\"中不能有逗号或换行!");
      // Drops the six-character area: "110000123456789" gives "123456789". The NAME column carries
      // the id in full.
      id = name.size() > 6 ? name.substr(6, 20) : std::string();
      CollectTaxpayer(taxpayer, mapping, divisor, name, collected, [](const std::string &) {});
    }
    text += "\r\n" + id + "," + name;
    for (const std::string &reference : mapping.References) {
      std::string value;
      taskmodel::TReport *report = nullptr;
      // An indicator the answer does not hold is written as "0" if its reference names a numeric
      // cell of the unit-list report, and stays empty otherwise.
      const auto found = std::find_if(collected.Values.begin(), collected.Values.end(),
                                      [&](const auto &entry) { return entry.first == reference; });
      if (found != collected.Values.end() && MappedCell(Task, reference, report))
        value = rtl::FloatToStr(found->second);
      else if (const taskmodel::TDataCell *cell = unitReport.DataCellByRef(reference);
               cell && cell->IsNumeric())
        value = "0";
      text += "," + value;
    }
  }
  return text;
}

void TNsrxxResponse::ConvertToFile(const std::string &file, const std::string &output, int mode) {
  // Convert finishes before the output is replaced, so an exception leaves an existing file as it
  // was.
  fs::ReplaceFile(output, Convert(file, mode));
}

} // namespace import
