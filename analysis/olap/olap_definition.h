// Multi-dimensional analysis definitions and the dynamic analyses of a task.
//
// A dynamic analysis is a definition file of its own in the task folder
// ("_OLAP\<name>.olap"); the task loads every file a registered class
// accepts when it opens, and its report is built from the definition
// whenever it is shown (the builders register their routines on the class).
//
// The multi-dimensional definition (TOlapAnalyseObj) is an INI file:
// [Option] with the title, the filter option's text and the layout
// switches, [ZbCount] and one [Zb<n>] per indicator, [olapCount] (key
// "OlpaCount") and one [Olap<n>] per dimension. Saving writes over what is
// there without emptying the file first: sections beyond the counts stay
// and are ignored when read. Loading reads into an existing object; a
// missing item keeps the current value, except the defaults listed at
// LoadFromFile.
//
// A dimension may be cut into numeric intervals ("(0,100](100,~)"): a value
// belongs to the first interval that admits it, and the interval's filter
// text admits exactly the values BlockIndexOf puts in it (bounds written
// with all the digits they have).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analysis/lists/list_segments.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/task/task_attachments.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *OlapKindWord = "olap";
inline constexpr const char *DynamicAnalysisGroupCaption = "动态分析表";
inline constexpr const char *OlapIndicatorAxisText = "指标";
inline constexpr const char *OlapDefaultTitle = "多维分析";

// Derived comparison indicators (flag bits of TolapZb).
enum : std::uint8_t {
  Olap_Greatness_LastYear = 1,
  OLAP_GreateRate_LastYear = 2,
  OLAP_Greateness_PreBBq = 4,
  OLAP_GreateRate_PreBBq = 8
};

class TdynamicAnalyseObj;

// A class of dynamic analyses: its kind word (also the file extension),
// how to make one, and the routines that build and edit its report, which
// the builders fill in; an empty routine raises "not implement ...".
struct TdynamicAnalyseClass {
  std::string Kind;
  std::string ClassName;
  std::function<std::unique_ptr<TdynamicAnalyseObj>(taskmodel::TTask &task)> Create;
  std::function<taskmodel::TReport *(taskmodel::TTask &, TdynamicAnalyseObj &)> CreateReport;
  std::function<bool(taskmodel::TTask &, TdynamicAnalyseObj &)> EditReport;
  // The extension equals "." + Kind, letter case ignored.
  bool IsDefinitionFile(const std::string &path) const;
};

// The registry of dynamic classes, made with the multi-dimensional class.
class TdynamicAnalyseClassCollection {
public:
  TdynamicAnalyseClassCollection();
  void Register(TdynamicAnalyseClass cls) { classes_.push_back(std::move(cls)); }
  int Count() const { return static_cast<int>(classes_.size()); }
  TdynamicAnalyseClass &ClassAt(int i) { return classes_.at(static_cast<std::size_t>(i)); }
  // The first class that accepts the path; nullptr for none.
  TdynamicAnalyseClass *ClassOfFile(const std::string &path);
  TdynamicAnalyseClass *ClassOfKind(const std::string &kind);

private:
  std::vector<TdynamicAnalyseClass> classes_;
};
TdynamicAnalyseClassCollection &DynamicAnalyseClasses();

class TdynamicAnalyseObj : public taskmodel::TanalyseObj {
public:
  explicit TdynamicAnalyseObj(taskmodel::TTask &task) : TanalyseObj(nullptr, &task) {}
  void WriteToStream(rtl::TStream &) const override {}
  void ReadFromStream(rtl::TStream &) override {}

  virtual std::string KindName() const = 0;
  // The task folder, "_", the kind word and "\".
  virtual std::string DefinitionDir() const;
  virtual void SaveToFile(const std::string &path) const = 0;
  virtual void LoadFromFile(const std::string &path) = 0;
  // Copies another analysis of the same kind through its file; another
  // kind changes nothing.
  void AssignFrom(const TdynamicAnalyseObj &other);
  // The source report named, else the task's unit-list report.
  taskmodel::TReport *SourceRpt() const;

  std::string Title;
  std::string Name; // the file's name without extension; the built report's name
  std::string SourceRptName;
  taskmodel::TReport *BuiltReport = nullptr; // nullptr until built
  // Set: the sheet is built with rows and columns swapped ("旋转").
  std::uint8_t Rotated = 0;
};

// The analysis's file: DefinitionDir + Name + "." + kind.
std::string AnalyseObjFileName(const TdynamicAnalyseObj &object);
void SaveAnalyseObj(const TdynamicAnalyseObj &object);
// The class's routines on the analysis.
taskmodel::TReport *CreateDynamicReport(TdynamicAnalyseObj &object, taskmodel::TTask &task);
bool EditDynamicReport(TdynamicAnalyseObj &object, taskmodel::TTask &task);

// The dynamic analyses of an open task, loaded at every opening from the
// files below "_OLAP\" (sub-folders too) that a class accepts.
class TdynamicAnalyseObjs : public taskmodel::TTaskAttachment {
public:
  static constexpr const char *kAttachmentName = "dynamic analyses";
  std::string Name() const override { return kAttachmentName; }
  void Clear() override { objects_.clear(); }
  void Load(taskmodel::TTask &task) override;
  bool HasObjectNamed(const std::string &name) const override { return IndexOfName(name) >= 0; }

  TdynamicAnalyseObj &Add(std::unique_ptr<TdynamicAnalyseObj> object);
  int Count() const { return static_cast<int>(objects_.size()); }
  TdynamicAnalyseObj &ObjAt(int i) const { return *objects_.at(static_cast<std::size_t>(i)); }
  // Name compared without regard to ASCII case; -1 for none.
  int IndexOfName(const std::string &name) const;
  int IndexOf(const TdynamicAnalyseObj *object) const;
  void Delete(int index);

private:
  std::vector<std::unique_ptr<TdynamicAnalyseObj>> objects_;
};
TdynamicAnalyseObjs &TaskDynamicAnalyses(taskmodel::TTask &task);
// Deletes the analysis's file and frees it when the task lists it; the
// report it built (returned, may be nullptr) is the caller's to close.
taskmodel::TReport *DeleteDynamicAnalyse(TdynamicAnalyseObj &object, taskmodel::TTask &task);
void InstallDynamicAnalyses();

class TOlapAnalyseObj;
class TOLAP;

struct TolapValue {
  TOLAP *Owner = nullptr;
  std::string Value;
  std::string Filter;
  std::string Display;
  std::string Extra;
  bool Flag = false;
};

// One indicator: a statistic of a formula, with its caption and the
// derived comparisons wanted.
class TolapZb {
public:
  void Assign(const TolapZb &other);
  std::string CalcMethodWord() const;

  std::string zbname;
  std::uint8_t CalcMethod = 0;
  std::string ZbCaption;
  std::uint8_t Flags = 0;
  std::uint8_t Hide = 0; // copied, never stored
  TolapZb *Other = nullptr;
};

// One dimension: an expression (or a special word) whose values cut the
// records, optionally through numeric intervals.
class TOLAP {
public:
  TOLAP(TOlapAnalyseObj *owner, std::string expression, std::string caption)
      : Owner(owner), Name(std::move(expression)), Caption(std::move(caption)) {}
  // Every stored setting, owner, expression, caption; not the values.
  void Assign(const TOLAP &other);
  std::string DimensionDisplayName() const;
  // "[报表期]" becomes "报表期".
  void NormalizeExpression();
  TOLAP *NextDimension() const;

  int ValueCount() const { return static_cast<int>(values_.size()); }
  TolapValue *ValueAt(int i) const;
  void ClearValues();
  TolapValue &AddValue(const std::string &text, int index = -1);
  // Without intervals: the value of that text, made when missing (first
  // when asked). With intervals: the value of the interval holding the
  // number (0 for a text that is none); nullptr when no interval holds it
  // or (FindOrAddValue only) its value exists already.
  TolapValue *FindOrAddValue(const std::string &text, bool atFront);
  TolapValue *FindOrAppendValue(const std::string &text);

  void ParseBlocks();
  int BlockIndexOf(double x) const { return FindDataBlock(blocks_, x); }
  const std::vector<TDataBlock> &Blocks() const { return blocks_; }
  std::string BlockFilterText(const TDataBlock &block) const;
  // "C", or the result type of the calculated indicator or data cell the
  // expression names.
  char TypeLetter() const;
  // The condition that selects the records of the value; a double quote
  // in a text value is joined in as CHAR(34).
  std::string ValueFilterText(const std::string &value) const;
  bool IsSpecial() const;

  TOlapAnalyseObj *Owner;
  std::string Name; // the expression
  std::string Caption;
  std::string BiasDiapName;
  bool Needxj = false;
  bool isxjontop = true;
  std::uint8_t Align = 2;
  bool needIncrement = false;
  bool needIncrerate = false;
  std::string Fields; // interval text

private:
  TolapValue *FindValue(const std::string &text) const;
  TolapValue *MakeBlockValue(const std::string &text, bool atFront, bool existingIsNull);

  std::vector<std::unique_ptr<TolapValue>> values_;
  // Each value text: its value and how many values have it (a text held
  // more than once is looked for in order, the first one counting).
  std::unordered_map<std::string, std::pair<TolapValue *, int>> byText_;
  std::vector<TDataBlock> blocks_;
};

class TOlapAnalyseObj : public TdynamicAnalyseObj {
public:
  explicit TOlapAnalyseObj(taskmodel::TTask &task) : TdynamicAnalyseObj(task) {}
  std::string KindName() const override { return OlapKindWord; }
  // The folder the task reads at opening ("_OLAP\"), spelt as it does.
  std::string DefinitionDir() const override;
  void SaveToFile(const std::string &path) const override;
  // Missing items: FilterOption empty text, axes empty, ZbBiasDispName the
  // current display name, counts 0; per indicator flags false; per
  // dimension Needxj false, Align 2, isxjontop true, BiasDiapName its
  // display name, Fields empty, needIncrement/needIncrerate false.
  void LoadFromFile(const std::string &path) override;

  TOLAP &AddDimension(const std::string &expression, const std::string &caption);
  // 0..5: "[下级单位]", "[报表期]", "下级单位", "报表期", "[历年同期]", "历年同期".
  TOLAP &AddSpecialDimension(int i);
  TolapZb &AddIndicator(const std::string &text, const std::string &caption, std::uint8_t method);
  void ClearDimensions() { Dimensions.clear(); }
  void ClearIndicators() { Indicators.clear(); }
  std::string ZbDisplayName() const;
  void SetZbDisplayName(const std::string &name) { ZbBiasDispName = name; }
  // The dimensions' display names and the indicator axis's, joined by byte 2.
  std::string BiasHeaderText() const;
  std::string DisplayTitle() const;
  bool IsPastYearsOlap() const;
  std::string PastYearsText() const;
  // Turns the indicator (a copy) into derived comparison i: 0 increase
  // over the same period of last year, 1 its rate, 2 increase over the
  // previous period, 3 its rate. An empty text is left alone.
  void MakeDerivedIndicator(calc::TTaskCalc &calc, TolapZb &indicator, int i) const;

  std::string ZbBiasDispName;
  bool Needhj = true;
  bool Needxj = false;
  bool ishjonTop = true;
  bool AutoNameCell = true;
  bool RowIsZb = false;
  std::vector<std::unique_ptr<TOLAP>> Dimensions;
  std::vector<std::unique_ptr<TolapZb>> Indicators;
  std::uint8_t zbHoriAlign = 2;
  std::vector<std::string> TopAxis;
  std::vector<std::string> LeftAxis;
  bool fullspan = false;
};

// For the length of a build, a rotated analysis has its rows and columns
// swapped: the indicators run the other way and the cross axes change
// places. The definition is as before afterwards.
class TOlapRotation {
public:
  explicit TOlapRotation(TOlapAnalyseObj &olap);
  ~TOlapRotation();
  TOlapRotation(const TOlapRotation &) = delete;
  TOlapRotation &operator=(const TOlapRotation &) = delete;

private:
  void Swap();
  TOlapAnalyseObj &olap_;
  bool swapped_;
};

} // namespace analysis
