#include "import/gcrs_reader.h"

#include <cstdint>

#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"

namespace import {

namespace {

struct TGcrsField {
  std::string Type;
  std::int64_t Width = 0;
};

std::vector<std::string> GcrsIndexTokens(std::string text) {
  for (char &c : text)
    if (c == '\r' || c == '\n' || c == '\t')
      c = ' ';
  std::vector<std::string> tokens;
  const std::string trimmed = rtl::Trim(text);
  TValueCursor cursor(trimmed, ' ');
  while (!cursor.AtEnd()) {
    std::string token = cursor.NextValue();
    if (!token.empty())
      tokens.push_back(std::move(token));
  }
  return tokens;
}

} // namespace

std::string ReadGcrsRecord(const std::string &dataPath, char separator) {
  const std::string indexPath = common::ChangeFileExt(dataPath, GcrsIndexExtension);
  if (!fs::FileExists(indexPath))
    throw rtl::Exception("文件 " + fs::ShownPath(indexPath) + " 不存在");
  const std::optional<std::string> indexText = fs::ReadFile(indexPath);
  if (!indexText)
    throw rtl::Exception("不能读取文件 " + fs::ShownPath(indexPath));
  const auto badIndex = [&indexPath](const std::string &why) {
    return rtl::Exception("索引文件 " + fs::ShownPath(indexPath) + " 格式不正确：" + why);
  };
  const std::vector<std::string> tokens = GcrsIndexTokens(*indexText);
  int records = 0;
  int fieldCount = 0;
  if (tokens.size() < 4 || !rtl::TryDigitsToInt(tokens[1], records, 9) ||
      !rtl::TryDigitsToInt(tokens[3], fieldCount, 9))
    throw badIndex("记录数或字段数不是整数");
  if (fieldCount > MaxGcrsFields || static_cast<std::size_t>(fieldCount) > tokens.size() - 4)
    throw badIndex("字段数" + std::to_string(fieldCount) + "多于列出的字段");
  if (fieldCount == 0)
    throw badIndex("没有字段");
  std::vector<TGcrsField> fields;
  std::int64_t recordWidth = 0;
  for (int i = 0; i < fieldCount; ++i) {
    const std::string &token = tokens[4 + static_cast<std::size_t>(i)];
    const std::size_t comma = token.find(',');
    int width = 0;
    // A field of width 0 holds nothing and would let the records outgrow
    // any data.
    if (comma == std::string::npos || !rtl::TryDigitsToInt(token.substr(comma + 1), width, 9) ||
        width <= 0)
      throw badIndex("字段" + token);
    fields.push_back({token.substr(0, comma), width});
    recordWidth += width;
  }
  const std::optional<std::string> data = fs::ReadFile(dataPath);
  if (!data)
    throw rtl::Exception("不能读取文件 " + fs::ShownPath(dataPath));
  // Both counts are bounded by the data: a record that is not there is
  // never read, nor half of one. Every field is at least a byte wide, so
  // the records are no more than the data's bytes. (Their product may pass
  // any integer, so the records are set beside what the data holds.)
  const auto size = static_cast<std::int64_t>(data->size());
  if (records > 0 && recordWidth > size / records)
    throw rtl::Exception("数据文件 " + fs::ShownPath(dataPath) + " 的长度" + std::to_string(size) +
                         "小于索引 " + indexPath + " 所说的" + std::to_string(records) +
                         "个记录，每个" + std::to_string(recordWidth) + "字节");
  std::string result;
  std::size_t pos = 0;
  for (int r = 0; r < records; ++r)
    for (const TGcrsField &field : fields) {
      const std::size_t width = static_cast<std::size_t>(field.Width);
      if (field.Type == "N") {
        result += rtl::Trim(std::string_view(*data).substr(pos, width));
        result += separator;
      }
      pos += width;
    }
  return result;
}

std::vector<std::string> TGcrsToTask::ReadSourceRecords(const std::string &file) {
  return {ReadGcrsRecord(file, Separator)};
}

} // namespace import
