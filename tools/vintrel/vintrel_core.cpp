#include "tools/vintrel/vintrel_core.h"

#include "common/xbase_field_helpers.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"
#include "platform/xbase/cb_table.h"

namespace vintrel {

rtl::TStringList ListPeriods(const std::string &tablePath) {
  xbase::Code4 engine;
  xbase::TCBTable table(engine);
  table.TableName = tablePath;
  table.Open();
  xbase::Field4 *bbq = table.FieldByName("BBQ");
  if (!bbq)
    throw rtl::Exception("没有字段:\"BBQ\"");
  // Unsorted and case-insensitive: IndexOf is the linear scan over the
  // values met so far, and the list keeps their first-met order.
  rtl::TStringList periods;
  while (!table.Eof()) {
    std::string period = rtl::Trim(FieldToText(bbq));
    if (periods.IndexOf(period) < 0)
      periods.Add(period);
    if (!table.Next())
      break;
  }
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
