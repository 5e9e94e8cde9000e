// A delimited text offered as a read-only data set, the way the
// initialisation plans of variable-length tables walk rows: a row cursor
// and a field list over the same object. Rows are the pieces between row
// separators, values the pieces of a row between column separators; every
// column is a character column "column<n>", n from 1, as many as the first
// row has values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace designer::common {

struct TFieldInfo {
  int Position = 0;
  std::string Name;
  char DataType = 'C';
  int Width = 100;
  std::uint8_t Decimals = 0;
  std::uint8_t Visible = 1;
};

class IFieldList {
public:
  virtual ~IFieldList() = default;
  // The values of the current row, 1 when it has none.
  virtual int FieldCount() const = 0;
  virtual bool GetFieldInfo(int index, TFieldInfo &info) const = 0;
  // Letter case does not count; false when no field has the name.
  virtual bool FieldInfoByName(std::string_view name, TFieldInfo &info) const = 0;
  virtual int GetTagCount() const = 0;
  virtual std::string GetTagInfo(int index) const = 0;
  virtual std::string GetTagInfoByName(std::string_view name) const = 0;
};

class IRowCursor {
public:
  virtual ~IRowCursor() = default;
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void MoveBy(int n) = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual bool Bof() const = 0;
  virtual void SetFilter(std::string_view filter) = 0;
  virtual void SetScope(std::string_view low, std::string_view high) = 0;
  virtual int RecNo() const = 0;
  // A row outside the text leaves the values of the row before.
  virtual void GoTo(int n) = 0;
  virtual IFieldList &Fields() = 0;
  virtual int RecordCount() const = 0;
  // Empty when the row has fewer values.
  virtual std::string Value(int index) const = 0;
  virtual std::string ValueByName(std::string_view name) const = 0;
  // Raise rtl::EConvertError for a value that is not a number.
  virtual int IntValue(int index) const = 0;
  virtual double FloatValue(int index) const = 0;
  virtual std::string GetString(int index) const = 0;
  virtual void SetTag(std::string_view tag) = 0;
  virtual std::string ExpValue(std::string_view expression) const = 0;
  virtual void AddListener(const void *listener) = 0;
  virtual void DelListener(const void *listener) = 0;
};

// Operations the text cannot serve raise "not surported method :<name>".
// The data set keeps the text it is given: a caller done with its text
// (a source's reply) moves it in, and nothing is copied.
class TTxtDataset final : public IRowCursor, public IFieldList {
public:
  TTxtDataset(std::string text, std::string_view columnSeparator, std::string_view rowSeparator);
  TTxtDataset(const TTxtDataset &) = delete;
  TTxtDataset &operator=(const TTxtDataset &) = delete;

  void First() override;
  void Last() override;
  void MoveBy(int n) override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  bool Bof() const override;
  void SetFilter(std::string_view filter) override;
  void SetScope(std::string_view low, std::string_view high) override;
  int RecNo() const override { return current_; }
  void GoTo(int n) override;
  IFieldList &Fields() override { return *this; }
  int RecordCount() const override { return static_cast<int>(rows_.size()); }
  // In the class: the walk reads every value of every row through it.
  std::string Value(int index) const override {
    const auto at = static_cast<std::size_t>(index); // a negative index is past the end
    return at < values_.size() ? std::string(values_[at]) : std::string();
  }
  std::string ValueByName(std::string_view name) const override;
  int IntValue(int index) const override;
  double FloatValue(int index) const override;
  std::string GetString(int index) const override;
  void SetTag(std::string_view tag) override;
  std::string ExpValue(std::string_view expression) const override;
  void AddListener(const void *listener) override;
  void DelListener(const void *listener) override;

  int FieldCount() const override;
  bool GetFieldInfo(int index, TFieldInfo &info) const override;
  bool FieldInfoByName(std::string_view name, TFieldInfo &info) const override;
  int GetTagCount() const override;
  std::string GetTagInfo(int index) const override;
  std::string GetTagInfoByName(std::string_view name) const override;

private:
  void LoadRow(int n);
  int FieldIndex(std::string_view name) const;

  // Rows and values are pieces of the one text.
  std::string text_;
  std::vector<std::string_view> rows_;
  std::string columnSeparator_;
  int current_ = 0;
  std::vector<std::string_view> values_;
  std::vector<TFieldInfo> fields_;
};

} // namespace designer::common
