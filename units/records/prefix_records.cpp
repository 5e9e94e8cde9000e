/*
 * Loads all records under a key prefix at construction; character texts are then cut from the
 * loaded images, other field types read through the table.
 */
#include "units/records/prefix_records.h"

#include "common/tables/xbase_field_read.h"
#include "platform/rtl/text_case.h"

namespace units {

TPrefixRecords::TPrefixRecords(taskmodel::TRpDataset &table, const std::string &tag,
                               const std::string &key)
    : table_(table) {
  static_cast<xbase::TCBTable &>(table).RecordsByPrefix(tag, key, records_);
}

std::string TPrefixRecords::Text(size_t i, xbase::Field4 *field) const {
  if (!field)
    return {};
  if (field->type == 'C' && field->data) {
    const std::string_view image = records_.Image(i);
    // Nullness is judged on the image too, since the table may stand on a different record.
    if (field->data->IsNullIn(image, *field))
      return {};
    return rtl::Trim(image.substr(size_t(field->offset), size_t(field->len)));
  }
  table_.GotoBookmark(records_.recNos[i]);
  return rtl::Trim(common::FieldToText(field));
}

} // namespace units
