#include "tools/vintrel/vintrel_core.h"

#include "common/tables/xbase_field_write.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vintrel {

namespace {

// Unsorted and case-insensitive: IndexOf is the linear scan over the
// values met so far, and the list keeps their first-met order.
void AddPeriod(rtl::TStringList &periods, std::string_view value) {
  std::string period = rtl::Trim(value);
  if (periods.IndexOf(period) < 0)
    periods.Add(period);
}

// Blanks out; ASCII letters upper-cased (expressions compare that way).
std::string CompactExpression(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ')
      out += gbk::AsciiUpper(c);
  return out;
}

// A tag whose keys begin with the stored bytes of the field and that holds
// every record not deleted: its expression is the field alone or the field
// followed by "+", it keeps duplicate keys, and its filter (if any) leaves
// out only deleted records.
xbase::Tag4 *PeriodTag(xbase::Data4 &data, const xbase::Field4 &field) {
  if (!data.Index() || field.type != 'C')
    return nullptr;
  for (auto &tag : data.Index()->Tags()) {
    std::string expr = CompactExpression(tag->Expression());
    std::string filter = CompactExpression(tag->Filter());
    std::string name = CompactExpression(field.name);
    bool led = expr.compare(0, name.size(), name) == 0 &&
               (expr.size() == name.size() || expr[name.size()] == '+');
    if (led && tag->KeyType() == 'C' && tag->KeyLen() >= field.len && tag->Unique() == 0 &&
        (filter.empty() || filter == ".NOT.DELETED()"))
      return tag.get();
  }
  return nullptr;
}

// From the tag: the first live record of each stored value, taken in record
// order, is what the scan would meet first. False when the index cannot be
// read; the scan then decides.
bool ListFromIndex(xbase::Data4 &data, xbase::Field4 &bbq, rtl::TStringList &periods) {
  xbase::Tag4 *tag = PeriodTag(data, bbq);
  if (!tag)
    return false;
  std::vector<xbase::TKeyPrefixFirst> firsts;
  if (data.Index()->FirstRecordsByPrefix(*tag, size_t(bbq.len), firsts) != 0) {
    data.Engine().ErrorCodeSet(0);
    return false;
  }
  std::sort(firsts.begin(), firsts.end(),
            [](const auto &a, const auto &b) { return a.recNo < b.recNo; });
  // A null field reads as empty; the engine blanks its bytes, so its key
  // trims to the same text. Bytes that say otherwise are left to the scan.
  for (const xbase::TKeyPrefixFirst &first : firsts)
    if (bbq.Nullable() && !rtl::Trim(first.prefix).empty() &&
        (data.Go(first.recNo) != 0 || data.IsNull(bbq))) {
      data.Engine().ErrorCodeSet(0);
      return false;
    }
  for (const xbase::TKeyPrefixFirst &first : firsts)
    AddPeriod(periods, first.prefix);
  return true;
}

void ListByScan(xbase::TCBTable &table, xbase::Field4 *bbq, rtl::TStringList &periods) {
  // A record whose stored bytes were met before adds nothing, so only new
  // bytes are turned into text and looked for in the list.
  xbase::Data4 &data = *table.Handle();
  table.First();
  std::unordered_set<std::string> seen;
  std::string last;
  bool nullSeen = false;
  for (bool more = !table.Eof(); more; more = table.Next()) {
    if (bbq->Nullable() && data.IsNull(*bbq)) {
      if (!std::exchange(nullSeen, true))
        AddPeriod(periods, common::FieldToText(bbq));
      continue;
    }
    std::string_view raw = data.Raw(*bbq);
    if (raw == last && !seen.empty())
      continue;
    last.assign(raw);
    if (seen.insert(last).second)
      AddPeriod(periods, common::FieldToText(bbq));
  }
}

} // namespace

rtl::TStringList ListPeriods(const std::string &tablePath) {
  xbase::Code4 engine;
  xbase::TCBTable table(engine);
  table.TableName = tablePath;
  // Only read: a read-only table reads its records in blocks. What only a
  // writer can open (an index a stopped program left unfinished, which the
  // opener rebuilds) is opened for writing, as before.
  table.ReadOnly = true;
  try {
    table.Open();
  } catch (const rtl::Exception &) {
    table.ReadOnly = false;
    table.Open();
  }
  xbase::Field4 *bbq = table.FieldByName("BBQ");
  if (!bbq)
    throw rtl::Exception("没有字段:\"BBQ\"");
  rtl::TStringList periods;
  if (!ListFromIndex(*table.Handle(), *bbq, periods))
    ListByScan(table, bbq, periods);
  table.Close();
  return periods;
}

void WritePeriodFile(const rtl::TStringList &periods, const std::string &outputPath) {
  periods.SaveToFile(outputPath);
}

int RunPeriodLister(const std::string &tablePath, const std::string &outputPath,
                    std::string &errorText) {
  try {
    WritePeriodFile(ListPeriods(tablePath), outputPath);
    return 0;
  } catch (const rtl::Exception &e) {
    errorText = e.Message;
  } catch (const std::exception &e) {
    errorText = e.what();
  }
  fs::DeleteFile(outputPath);
  return 1;
}

} // namespace vintrel
