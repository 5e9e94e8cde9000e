/*
 * Manages the definitions of dynamic analyses: a registry of kinds, the list attached to a task,
 * the files on disk, and the dimension values with their filter texts. The kind word ties these
 * together, serving as file extension when the list is loaded and as registry key when a report is
 * created or edited. The list owns its analyses, an analysis its indicators and dimensions, and a
 * dimension its values. A dimension groups numbers into intervals only once ParseBlocks has run,
 * and TOlapRotation exchanges the axes for as long as it lives.
 */
#include "analysis/olap/olap_definition.h"

#include <algorithm>
#include <array>

#include "analysis/areas/indicator_rules.h"
#include "analysis/filters/filter_option.h"
#include "common/files/file_paths.h"
#include "platform/fs/files.h"
#include "platform/fs/temp.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/task_tools/task_lookups.h"

namespace analysis {

namespace {

// AddSpecialDimension picks by position, so reordering the entries changes what its callers get.
constexpr std::array<const char *, 6> kSpecialDimensions = {"[下级单位]", "[报表期]",   "下级单位",
                                                            "报表期",     "[历年同期]", "历年同期"};
// A key's place is its bit in TolapZb::Flags, for saving and loading alike: the fourth key stands
// for 1 << 3, or 8.
constexpr std::array<const char *, 4> kFlagKeys = {
    "Olap_Greatness_LastYear", "OLAP_GreateRate_LastYear", "OLAP_Greateness_PreBBq",
    "OLAP_GreateRate_PreBBq"};

// The word without its brackets: "报表期" for "[报表期]".
std::string BareSpecialWord(const std::string &expression) {
  if (expression.size() > 2 && expression.front() == '[' && expression.back() == ']')
    return expression.substr(1, expression.size() - 2);
  return expression;
}

// Accepts both spellings, so a dimension is recognized before and after NormalizeExpression.
bool IsSpecialWord(const std::string &expression, const char *word) {
  return BareSpecialWord(expression) == word;
}

std::string WithoutControlBytes(const std::string &text) {
  std::string out;
  // Spaces go as well as control bytes: "12 3" becomes "123". The unsigned cast keeps the bytes
  // from 128 up, which a signed char would make negative and lose.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32)
      out += c;
  return out;
}

// The fewest decimals that read back as the same number, so that a
// filter bound admits exactly what the interval test admits.
std::string ExactNumberText(double value) {
  // 0.25 does not read back from 0 or 1 decimals, so it comes out as "0.25" at 2.
  for (int decimals = 0; decimals < 17; ++decimals) {
    std::string text = rtl::FloatToFixedText(value, decimals);
    double back = 0;
    if (rtl::TryStrToFloat(text, back) && back == value)
      return text;
  }
  return rtl::FloatToFixedText(value, 17);
}

// A text constant of the formula language. A literal cannot hold a double
// quote (readers of formulas end a literal at the next one), so each quote
// of the value is joined in as CHAR(34): 企业"7 becomes
// "企业"^CHAR(34)^"7", and no part of the value is ever read as formula.
std::string TextLiteral(const std::string &value) {
  std::string text;
  const auto join = [&text](const std::string &piece) {
    text += (text.empty() ? "" : "^") + piece;
  };
  std::size_t from = 0;
  for (;;) {
    const std::size_t quote = value.find('"', from);
    const std::string piece = value.substr(from, quote == std::string::npos ? quote : quote - from);
    // Empty pieces beside a quote are dropped, so a value of one quote gives just CHAR(34). An
    // empty value still yields one empty literal, since the formula needs an operand.
    if (!piece.empty() || (quote == std::string::npos && text.empty()))
      join("\"" + piece + "\"");
    if (quote == std::string::npos)
      return text;
    join("CHAR(34)");
    from = quote + 1;
  }
}

std::string JoinNames(const std::vector<std::string> &names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i ? "," : "") + names[i];
  return text;
}

// Reverses JoinNames. An empty text gives no names at all, while empty parts between commas are
// kept: "a,,b" gives three.
std::vector<std::string> SplitNames(const std::string &text) {
  std::vector<std::string> names;
  if (text.empty())
    return names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    names.push_back(
        text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos)
      return names;
    from = comma + 1;
  }
}

} // namespace

// --- Classes and the task's list ---------------------------------------------

bool TdynamicAnalyseClass::IsDefinitionFile(const std::string &path) const {
  return rtl::SameText(common::ExtractFileExt(path), "." + Kind);
}

// Registers the kind with a way to create its objects. CreateReport and EditReport are not set
// here, and CreateDynamicReport and EditDynamicReport raise for as long as they are empty.
TdynamicAnalyseClassCollection::TdynamicAnalyseClassCollection() {
  TdynamicAnalyseClass olap;
  olap.Kind = OlapKindWord;
  olap.ClassName = "TOlapAnalyseObj";
  olap.Create = [](taskmodel::TTask &task) { return std::make_unique<TOlapAnalyseObj>(task); };
  Register(std::move(olap));
}

TdynamicAnalyseClass *TdynamicAnalyseClassCollection::ClassOfFile(const std::string &path) {
  for (TdynamicAnalyseClass &cls : classes_)
    if (cls.IsDefinitionFile(path))
      return &cls;
  return nullptr;
}

TdynamicAnalyseClass *TdynamicAnalyseClassCollection::ClassOfKind(const std::string &kind) {
  for (TdynamicAnalyseClass &cls : classes_)
    if (rtl::SameText(cls.Kind, kind))
      return &cls;
  return nullptr;
}

TdynamicAnalyseClassCollection &DynamicAnalyseClasses() {
  static TdynamicAnalyseClassCollection classes;
  return classes;
}

std::string TdynamicAnalyseObj::DefinitionDir() const {
  return Task()->Paths().TaskFolder() + "_" + KindName() + "\\";
}

// Copies by way of a temporary file, so what is taken over is what SaveToFile writes and
// LoadFromFile reads. An object of another kind, or the object itself, is ignored without an
// error.
void TdynamicAnalyseObj::AssignFrom(const TdynamicAnalyseObj &other) {
  if (other.KindName() != KindName() || &other == this)
    return;
  const std::string file = fs::MakeTempFile("dyn", "." + other.KindName());
  other.SaveToFile(file);
  try {
    LoadFromFile(file);
  } catch (...) {
    fs::DeleteFile(file);
    throw;
  }
  fs::DeleteFile(file);
  // Neither value is in the file, so both are set by hand. The report pointer is shared, not
  // duplicated.
  BuiltReport = other.BuiltReport;
  Name = other.Name;
}

// A name that finds no report falls back to the task's unit report, just as an empty name does.
taskmodel::TReport *TdynamicAnalyseObj::SourceRpt() const {
  if (!SourceRptName.empty())
    if (taskmodel::TReport *report = taskmodel::FileReportOf(*Task(), SourceRptName))
      return report;
  return taskmodel::FileReportOf(*Task(), Task()->UnitReportName);
}

// The path follows the current Name, so after a rename it denotes a different file.
std::string AnalyseObjFileName(const TdynamicAnalyseObj &object) {
  return object.DefinitionDir() + object.Name + "." + object.KindName();
}

void SaveAnalyseObj(const TdynamicAnalyseObj &object) {
  object.SaveToFile(AnalyseObjFileName(object));
}

namespace {

TdynamicAnalyseClass &ClassOfObject(const TdynamicAnalyseObj &object) {
  TdynamicAnalyseClass *cls = DynamicAnalyseClasses().ClassOfKind(object.KindName());
  if (!cls)
    throw rtl::Exception("not implement Createdynamicrpt of " + object.KindName());
  return *cls;
}

} // namespace

taskmodel::TReport *CreateDynamicReport(TdynamicAnalyseObj &object, taskmodel::TTask &task) {
  TdynamicAnalyseClass &cls = ClassOfObject(object);
  if (!cls.CreateReport)
    throw rtl::Exception("not implement Createdynamicrpt of " + cls.ClassName);
  return cls.CreateReport(task, object);
}

bool EditDynamicReport(TdynamicAnalyseObj &object, taskmodel::TTask &task) {
  TdynamicAnalyseClass &cls = ClassOfObject(object);
  if (!cls.EditReport)
    throw rtl::Exception("not implement EditDynamicRpt of " + cls.ClassName);
  return cls.EditReport(task, object);
}

void TdynamicAnalyseObjs::Load(taskmodel::TTask &task) {
  // The objects loaded before are destroyed here, so pointers to them do not survive a reload.
  objects_.clear();
  // A task without the folder has none; it is made when one is saved.
  const std::string root = task.Paths().OlapPath();
  // Folders met once each: a link back up the tree cannot loop.
  std::vector<std::string> folders = {root}, seen;
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    if (std::find(seen.begin(), seen.end(), rtl::UpperCase(folder)) != seen.end())
      continue;
    seen.push_back(rtl::UpperCase(folder));
    const auto entries = fs::ListDir(folder);
    if (!entries)
      continue;
    for (const fs::DirEntry &entry : *entries) {
      const std::string path = folder + entry.name;
      if (entry.isDirectory) {
        // The backslash is needed because entry names are joined straight onto the folder.
        folders.push_back(path + "\\");
        continue;
      }
      TdynamicAnalyseClass *cls = DynamicAnalyseClasses().ClassOfFile(path);
      if (!cls)
        continue;
      std::unique_ptr<TdynamicAnalyseObj> object = cls->Create(task);
      object->LoadFromFile(path);
      // The definition does not hold its own name; it comes from the file name without the
      // extension, and is set after loading.
      object->Name = common::ChangeFileExt(entry.name, "");
      Add(std::move(object));
    }
  }
}

// The list takes ownership. The reference stays valid while the object is listed, because a
// growing list moves the pointers and not the objects.
TdynamicAnalyseObj &TdynamicAnalyseObjs::Add(std::unique_ptr<TdynamicAnalyseObj> object) {
  objects_.push_back(std::move(object));
  return *objects_.back();
}

int TdynamicAnalyseObjs::IndexOfName(const std::string &name) const {
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (rtl::SameText(objects_[i]->Name, name))
      return static_cast<int>(i);
  return -1;
}

int TdynamicAnalyseObjs::IndexOf(const TdynamicAnalyseObj *object) const {
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].get() == object)
      return static_cast<int>(i);
  return -1;
}

void TdynamicAnalyseObjs::Delete(int index) {
  if (index >= 0 && index < Count())
    objects_.erase(objects_.begin() + index);
}

// Returns the task's list, loading it on first use. It is attached only after Load has succeeded,
// so an exception leaves no half-filled list behind and the next call tries again.
TdynamicAnalyseObjs &TaskDynamicAnalyses(taskmodel::TTask &task) {
  if (auto *held = dynamic_cast<TdynamicAnalyseObjs *>(
          task.Attachment(TdynamicAnalyseObjs::kAttachmentName)))
    return *held;
  auto made = std::make_unique<TdynamicAnalyseObjs>();
  made->Load(task);
  TdynamicAnalyseObjs &objects = *made;
  task.AddAttachment(std::move(made));
  return objects;
}

taskmodel::TReport *DeleteDynamicAnalyse(TdynamicAnalyseObj &object, taskmodel::TTask &task) {
  // The report pointer and the file path are read before Delete destroys the object; the caller's
  // reference is dead after that. An object that is not in the list keeps its file.
  taskmodel::TReport *report = object.BuiltReport;
  TdynamicAnalyseObjs &objects = TaskDynamicAnalyses(task);
  if (const int index = objects.IndexOf(&object); index >= 0) {
    const std::string file = AnalyseObjFileName(object);
    if (fs::FileExists(file))
      fs::DeleteFile(file);
    objects.Delete(index);
  }
  return report;
}

void InstallDynamicAnalyses() {
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  taskmodel::RegisterTaskAttachment([] { return std::make_unique<TdynamicAnalyseObjs>(); });
}

// --- Indicators and dimensions -----------------------------------------------

void TolapZb::Assign(const TolapZb &other) {
  zbname = other.zbname;
  ZbCaption = other.ZbCaption;
  CalcMethod = other.CalcMethod;
  Flags = other.Flags;
  Hide = other.Hide;
  // The link is reset rather than copied, so the copy does not refer to an object belonging with
  // the source.
  Other = nullptr;
}

std::string TolapZb::CalcMethodWord() const {
  return MethodNameOfIndex(CalcMethod);
}

// Takes over the settings but neither the values nor the parsed intervals. blocks_ matches the new
// Fields only after ParseBlocks has run again.
void TOLAP::Assign(const TOLAP &other) {
  Owner = other.Owner;
  Name = other.Name;
  Caption = other.Caption;
  BiasDiapName = other.BiasDiapName;
  Needxj = other.Needxj;
  isxjontop = other.isxjontop;
  Align = other.Align;
  needIncrement = other.needIncrement;
  needIncrerate = other.needIncrerate;
  Fields = other.Fields;
}

// An explicit display name wins. Only the three special words lose their brackets; another
// bracketed caption is shown as it stands.
std::string TOLAP::DimensionDisplayName() const {
  if (!BiasDiapName.empty())
    return BiasDiapName;
  for (const char *word : {"[下级单位]", "[报表期]", "[历年同期]"})
    if (Caption == word)
      return BareSpecialWord(Caption);
  return Caption;
}

// Other names have to keep their brackets, because TypeLetter cuts the outer characters off a calc
// item's reference.
void TOLAP::NormalizeExpression() {
  for (const char *word : {"[下级单位]", "[报表期]", "[历年同期]"})
    if (Name == word)
      Name = BareSpecialWord(Name);
}

TOLAP *TOLAP::NextDimension() const {
  if (!Owner)
    return nullptr;
  auto &dims = Owner->Dimensions;
  for (std::size_t i = 0; i + 1 < dims.size(); ++i)
    if (dims[i].get() == this)
      return dims[i + 1].get();
  return nullptr;
}

TolapValue *TOLAP::ValueAt(int i) const {
  return i >= 0 && i < ValueCount() ? values_[static_cast<std::size_t>(i)].get() : nullptr;
}

// byText_ points into values_, so the two are emptied together. The intervals go as well, and
// ParseBlocks has to run again before numbers are grouped.
void TOLAP::ClearValues() {
  values_.clear();
  byText_.clear();
  blocks_.clear();
}

// Adds without looking for duplicates; callers that want unique texts search first. byText_
// records the first value added for a text and how many there are. An index outside the list, such
// as -1, appends.
TolapValue &TOLAP::AddValue(const std::string &text, int index) {
  auto value = std::make_unique<TolapValue>();
  value->Owner = this;
  value->Value = text;
  TolapValue &added = *value;
  auto &known = byText_[text];
  if (known.second++ == 0)
    known.first = &added;
  if (index < 0 || index >= ValueCount())
    values_.push_back(std::move(value));
  else
    values_.insert(values_.begin() + index, std::move(value));
  return added;
}

// Turns a number into the value of its interval, made on first need: with an interval "0,100", the
// text "50" yields a value whose text is "0,100". Text that is no number counts as 0. Null means
// that no interval fits or, with existingIsNull, that the interval already has its value.
TolapValue *TOLAP::MakeBlockValue(const std::string &text, bool atFront, bool existingIsNull) {
  double number = 0;
  if (!rtl::TryStrToFloat(rtl::Trim(text), number))
    number = 0;
  const int block = BlockIndexOf(number);
  if (block < 0)
    return nullptr;
  const TDataBlock &interval = blocks_[static_cast<std::size_t>(block)];
  if (TolapValue *found = FindValue(interval.Text))
    return existingIsNull ? nullptr : found;
  TolapValue &value = AddValue(interval.Text, atFront ? 0 : -1);
  value.Display = interval.Text;
  value.Filter = BlockFilterText(interval);
  return &value;
}

TolapValue *TOLAP::FindValue(const std::string &text) const {
  // A dimension of units meets thousands of values, each on every return.
  const auto known = byText_.find(text);
  if (known == byText_.end())
    return nullptr;
  // A single value is returned directly. Among duplicates the first one added need not stand
  // first, since values can be inserted at the front, so the scan below goes by position.
  if (known->second.second == 1)
    return known->second.first;
  for (const auto &value : values_)
    if (value->Value == text)
      return value.get();
  return nullptr;
}

// With intervals, null comes back for an interval that already has a value, whereas
// FindOrAppendValue returns that value. Without intervals both return the known one.
TolapValue *TOLAP::FindOrAddValue(const std::string &text, bool atFront) {
  if (!blocks_.empty())
    return MakeBlockValue(text, atFront, true);
  if (TolapValue *found = FindValue(text))
    return found;
  return &AddValue(text, atFront ? 0 : -1);
}

TolapValue *TOLAP::FindOrAppendValue(const std::string &text) {
  if (!blocks_.empty())
    return MakeBlockValue(text, false, false);
  if (TolapValue *found = FindValue(text))
    return found;
  return &AddValue(text);
}

void TOLAP::ParseBlocks() {
  blocks_ = ParseDataBlocks(Fields);
}

std::string TOLAP::BlockFilterText(const TDataBlock &block) const {
  // The operators are chosen here rather than by rewriting every ">" and
  // "<" afterwards, which would also change comparisons inside the
  // expression itself.
  const std::string e = "(" + Name + ")";
  // A bound of -1e100 or lower, or 1e100 or higher, counts as open. For A1 from 0 included to 100
  // excluded the result is "(((A1)>=0)&((A1)<100))"; with only the lower bound it is "(A1)>=0",
  // and with neither "true".
  const bool lower = block.Low > -1e100;
  const bool upper = block.High < 1e100;
  std::string low, high;
  if (lower)
    low = e + (block.LowClosed ? ">=" : ">") + ExactNumberText(block.Low);
  if (upper)
    high = e + (block.HighClosed ? "<=" : "<") + ExactNumberText(block.High);
  if (lower && upper)
    return "((" + low + ")&(" + high + "))";
  if (lower || upper)
    return lower ? low : high;
  return "true";
}

bool TOLAP::IsSpecial() const {
  for (const char *word : {"下级单位", "报表期", "历年同期"})
    if (IsSpecialWord(Name, word))
      return true;
  return false;
}

// Decides how ValueFilterText writes a constant. 'C' is the answer whenever nothing more exact is
// found, and leads to a comparison as text.
char TOLAP::TypeLetter() const {
  taskmodel::TReport *report = Owner ? Owner->SourceRpt() : nullptr;
  if (!report)
    return 'C';
  const std::string lower = rtl::LowerCase(rtl::Trim(Name));
  if (lower == "t(1)" || lower == "t(2)" || lower == "t(3)")
    return 'C';
  taskmodel::TTask &task = *Owner->Task();
  if (taskmodel::IsCalcItemRef(task, Name)) {
    // The reference's outer characters are cut off for the lookup, and the first character of the
    // compiled item serves as its type letter. An unknown or uncompiled item counts as 'C'.
    const int index = task.CalcItemIndex(Name.substr(1, Name.size() - 2));
    const std::string &compiled =
        index < 0 ? std::string() : task.CalcItems[static_cast<std::size_t>(index)].Compiled;
    return compiled.empty() ? 'C' : compiled[0];
  }
  if (const taskmodel::TDataCell *cell = report->DataCellByRef(Name))
    return cell->TypeLetter();
  return 'C';
}

// Builds the condition that selects one value of the dimension. The special words compare USERID()
// or BBQ(0) instead of Name, and they are tested before the check for an empty value, so they
// never yield "=NULL".
std::string TOLAP::ValueFilterText(const std::string &text) const {
  const std::string value = WithoutControlBytes(text);
  if (IsSpecialWord(Name, "下级单位"))
    return "USERID()=" + TextLiteral(value);
  if (IsSpecialWord(Name, "报表期") || IsSpecialWord(Name, "历年同期"))
    return "BBQ(0)=" + TextLiteral(value);
  if (value.empty())
    return Name + "=NULL";
  switch (TypeLetter()) {
  case 'D': {
    // Stored dates are YYYYMMDD; the filter reads YYYY-MM-DD.
    std::string date = value;
    // "20240131" becomes "2024-01-31"; a text of any other form is passed on unchanged.
    if (date.size() == 8 && date.find_first_not_of("0123456789") == std::string::npos)
      date = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    return Name + "=StrToDate(" + TextLiteral(date) + ")";
  }
  case 'I':
  case 'N': {
    double number = 0;
    // A number within an interval selects the whole interval; one outside them all is compared by
    // itself.
    if (!blocks_.empty() && rtl::TryStrToFloat(value, number))
      if (const int block = BlockIndexOf(number); block >= 0)
        return BlockFilterText(blocks_[static_cast<std::size_t>(block)]);
    // A number goes in as written; anything else would splice text.
    if (!rtl::TryStrToFloat(value, number))
      return Name + "=" + TextLiteral(value);
    return Name + "=" + value;
  }
  case 'L': {
    std::string word = value;
    // The single letters are spelled out before AsBool gets them; other words go through as they
    // are.
    if (rtl::SameText(word, "T"))
      word = "TRUE";
    else if (rtl::SameText(word, "F"))
      word = "FALSE";
    return Name + "=AsBool(" + TextLiteral(word) + ")";
  }
  default:
    return "TRIM(" + Name + ")=" + TextLiteral(value);
  }
}

// --- The analysis -------------------------------------------------------------

std::string TOlapAnalyseObj::DefinitionDir() const {
  // This is the folder TdynamicAnalyseObjs::Load searches, so a saved definition is found at the
  // next load.
  return Task()->Paths().OlapPath();
}

// The position in Dimensions is the number used by the axis entries, the first being OLAP0, so
// removing or reordering dimensions changes what an axis refers to.
TOLAP &TOlapAnalyseObj::AddDimension(const std::string &expression, const std::string &caption) {
  Dimensions.push_back(std::make_unique<TOLAP>(this, expression, caption));
  return *Dimensions.back();
}

TOLAP &TOlapAnalyseObj::AddSpecialDimension(int i) {
  // at() raises for an index outside the table; a negative one turns into a huge value and raises
  // too.
  const char *word = kSpecialDimensions.at(static_cast<std::size_t>(i));
  return AddDimension(word, word);
}

TolapZb &TOlapAnalyseObj::AddIndicator(const std::string &text, const std::string &caption,
                                       std::uint8_t method) {
  auto zb = std::make_unique<TolapZb>();
  zb->zbname = text;
  zb->ZbCaption = caption;
  zb->CalcMethod = method;
  Indicators.push_back(std::move(zb));
  return *Indicators.back();
}

std::string TOlapAnalyseObj::ZbDisplayName() const {
  return ZbBiasDispName.empty() ? OlapIndicatorAxisText : ZbBiasDispName;
}

// Dimensions a and b give a, b, indicator name, separated by \x02. With RowIsZb the indicator name
// comes first.
std::string TOlapAnalyseObj::BiasHeaderText() const {
  std::string names;
  for (std::size_t i = 0; i < Dimensions.size(); ++i)
    names += (i ? "\x02" : "") + Dimensions[i]->DimensionDisplayName();
  return RowIsZb ? ZbDisplayName() + "\x02" + names : names + "\x02" + ZbDisplayName();
}

std::string TOlapAnalyseObj::DisplayTitle() const {
  const std::string title = rtl::Trim(Title);
  if (!title.empty())
    return title;
  // The name supplies the missing title: "Olap3.x" is cut to "Olap3" at the dot, then to "3" after
  // the word, and joined to the default title.
  std::string part = Name.substr(0, Name.find('.'));
  if (const std::size_t olap = part.find("Olap"); olap != std::string::npos)
    part = part.substr(olap + 4);
  return OlapDefaultTitle + part;
}

bool TOlapAnalyseObj::IsPastYearsOlap() const {
  return Dimensions.size() == 1 && IsSpecialWord(Dimensions[0]->Name, "历年同期");
}

std::string TOlapAnalyseObj::PastYearsText() const {
  if (!IsPastYearsOlap())
    return std::string();
  // Names the range by the first and last value in list order, as in "2021--2023"; a single value
  // stands alone.
  const TOLAP &dim = *Dimensions[0];
  if (dim.ValueCount() == 0)
    return std::string();
  if (dim.ValueCount() == 1)
    return dim.ValueAt(0)->Display;
  return dim.ValueAt(0)->Display + "--" + dim.ValueAt(dim.ValueCount() - 1)->Display;
}

// Rewrites an indicator into a comparison: i 0 and 1 give the difference and the rate against the
// same period last year, 2 and 3 against the prior period. The change is made in place, so a
// second call derives from the already derived formula.
void TOlapAnalyseObj::MakeDerivedIndicator(calc::TTaskCalc &calc, TolapZb &indicator, int i) const {
  static const std::array<const char *, 4> words = {"增减额", "增幅", "环比增减额", "环比增幅"};
  taskmodel::TReport *report = SourceRpt();
  if (indicator.zbname.empty() || i < 0 || i > 3 || !report)
    return;
  const std::string e =
      indicator.zbname[0] == '(' ? indicator.zbname : "(" + indicator.zbname + ")";
  const std::string p =
      i < 2 ? SamePeriodLastYearFormula(calc, *report, e) : PriorPeriodFormula(calc, *report, e);
  // With e "(A1)" and P for the earlier period's formula, an even i gives "(A1)-P" and an odd one
  // "((A1)-P)/P".
  indicator.zbname = i % 2 == 0 ? e + "-" + p : "(" + e + "-" + p + ")/" + p;
  indicator.ZbCaption += "\r\n" + std::string(words[static_cast<std::size_t>(i)]);
}

// Sections and keys, odd spellings included, have to match those in LoadFromFile. Name is not
// written, since the file name carries it.
void TOlapAnalyseObj::SaveToFile(const std::string &path) const {
  fs::ForceDirectories(common::ExtractFilePath(path));
  rtl::TIniFile ini(path);
  ini.WriteString("Option", "Title", Title);
  ini.WriteString("Option", "FilterOption", FilterOption() ? FilterOption()->SaveToText() : "");
  ini.WriteBool("Option", "Needhj", Needhj);
  ini.WriteBool("Option", "Needxj", Needxj);
  ini.WriteBool("Option", "ishjonTop", ishjonTop);
  ini.WriteBool("Option", "AutoNameCell", AutoNameCell);
  ini.WriteBool("Option", "RowIsZb", RowIsZb);
  ini.WriteBool("Option", "fullspan", fullspan);
  ini.WriteInteger("Option", "Rotate", Rotated);
  ini.WriteInteger("Option", "zbHoriAlign", zbHoriAlign);
  ini.WriteString("Option", "TopAxis", JoinNames(TopAxis));
  ini.WriteString("Option", "LeftAxis", JoinNames(LeftAxis));
  // The resolved name is stored, so a default text comes back from the file as an explicit one.
  ini.WriteString("Option", "ZbBiasDispName", ZbDisplayName());
  ini.WriteInteger("ZbCount", "ZbCount", static_cast<int>(Indicators.size()));
  // Sections are numbered from 0 in list order, and the count written above tells the reader how
  // many to take.
  for (std::size_t n = 0; n < Indicators.size(); ++n) {
    const TolapZb &zb = *Indicators[n];
    const std::string section = "Zb" + std::to_string(n);
    ini.WriteString(section, "ZbName", zb.zbname);
    ini.WriteString(section, "ZbCaption", zb.ZbCaption);
    ini.WriteString(section, "CalcMethod", zb.CalcMethodWord());
    for (std::size_t bit = 0; bit < kFlagKeys.size(); ++bit)
      ini.WriteBool(section, kFlagKeys[bit], (zb.Flags >> bit) & 1);
  }
  ini.WriteInteger("olapCount", "OlpaCount", static_cast<int>(Dimensions.size()));
  for (std::size_t n = 0; n < Dimensions.size(); ++n) {
    const TOLAP &dim = *Dimensions[n];
    const std::string section = "Olap" + std::to_string(n);
    ini.WriteString(section, "ZbName", dim.Name);
    ini.WriteString(section, "ZbCaption", dim.Caption);
    ini.WriteBool(section, "Needxj", dim.Needxj);
    ini.WriteInteger(section, "Align", dim.Align);
    ini.WriteBool(section, "isxjontop", dim.isxjontop);
    ini.WriteString(section, "BiasDiapName", dim.DimensionDisplayName());
    ini.WriteString(section, "Fields", dim.Fields);
    ini.WriteBool(section, "needIncrement", dim.needIncrement);
    ini.WriteBool(section, "needIncrerate", dim.needIncrerate);
  }
}

// A missing option key keeps the object's present value, except for the filter and the two axes,
// which are then read as empty. Indicators and dimensions are replaced as a whole.
void TOlapAnalyseObj::LoadFromFile(const std::string &path) {
  rtl::TIniFile ini(path);
  ini.KeepFirstReading();
  Title = ini.ReadString("Option", "Title", Title);
  if (FilterOption())
    FilterOption()->LoadFromText(ini.ReadString("Option", "FilterOption", ""));
  Needhj = ini.ReadBool("Option", "Needhj", Needhj);
  Needxj = ini.ReadBool("Option", "Needxj", Needxj);
  ishjonTop = ini.ReadBool("Option", "ishjonTop", ishjonTop);
  AutoNameCell = ini.ReadBool("Option", "AutoNameCell", AutoNameCell);
  RowIsZb = ini.ReadBool("Option", "RowIsZb", RowIsZb);
  fullspan = ini.ReadBool("Option", "fullspan", fullspan);
  Rotated = ini.ReadInteger("Option", "Rotate", Rotated) != 0 ? 1 : 0;
  zbHoriAlign = static_cast<std::uint8_t>(ini.ReadInteger("Option", "zbHoriAlign", zbHoriAlign));
  TopAxis = SplitNames(ini.ReadString("Option", "TopAxis", ""));
  LeftAxis = SplitNames(ini.ReadString("Option", "LeftAxis", ""));
  ZbBiasDispName = ini.ReadString("Option", "ZbBiasDispName", ZbDisplayName());
  // Counts bounded by the file's size: a damaged count cannot make more
  // objects than the file holds sections for.
  const int limit = static_cast<int>(std::min<std::int64_t>(fs::FileSize(path) / 8 + 1, 100000));
  ClearIndicators();
  const int zbCount = std::clamp(ini.ReadInteger("ZbCount", "ZbCount", 0), 0, limit);
  for (int n = 0; n < zbCount; ++n) {
    const std::string section = "Zb" + std::to_string(n);
    TolapZb &zb = AddIndicator(
        ini.ReadString(section, "ZbName", ""), ini.ReadString(section, "ZbCaption", ""),
        static_cast<std::uint8_t>(MethodIndexOfName(ini.ReadString(section, "CalcMethod", ""))));
    for (std::size_t bit = 0; bit < kFlagKeys.size(); ++bit)
      if (ini.ReadBool(section, kFlagKeys[bit], false))
        zb.Flags |= static_cast<std::uint8_t>(1u << bit);
  }
  ClearDimensions();
  const int dimCount = std::clamp(ini.ReadInteger("olapCount", "OlpaCount", 0), 0, limit);
  for (int n = 0; n < dimCount; ++n) {
    const std::string section = "Olap" + std::to_string(n);
    TOLAP &dim = AddDimension(ini.ReadString(section, "ZbName", ""),
                              ini.ReadString(section, "ZbCaption", ""));
    dim.Needxj = ini.ReadBool(section, "Needxj", false);
    dim.Align = static_cast<std::uint8_t>(ini.ReadInteger(section, "Align", 2));
    dim.isxjontop = ini.ReadBool(section, "isxjontop", true);
    dim.BiasDiapName = ini.ReadString(section, "BiasDiapName", dim.DimensionDisplayName());
    dim.Fields = ini.ReadString(section, "Fields", "");
    dim.needIncrement = ini.ReadBool(section, "needIncrement", false);
    dim.needIncrerate = ini.ReadBool(section, "needIncrerate", false);
    dim.NormalizeExpression();
  }
}

// Puts the axes into their rotated state for the lifetime of this object. swapped_ keeps the
// decision, so a change of Rotated in the meantime cannot unbalance the swap back.
TOlapRotation::TOlapRotation(TOlapAnalyseObj &olap) : olap_(olap), swapped_(olap.Rotated != 0) {
  if (swapped_)
    Swap();
}

// Runs on an exception as well, so the analysis gets its own axes back however the scope ends.
TOlapRotation::~TOlapRotation() {
  if (swapped_)
    Swap();
}

// Swapping twice restores the start, which is why one method serves both ways. RowIsZb has to flip
// along with the axes. Saving the analysis between the two swaps would write the exchanged state.
void TOlapRotation::Swap() {
  olap_.RowIsZb = !olap_.RowIsZb;
  std::swap(olap_.TopAxis, olap_.LeftAxis);
}

} // namespace analysis
