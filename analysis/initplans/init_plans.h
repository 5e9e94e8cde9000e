// Initialisation plans of a report: stored texts that put rows into the
// report's table for one unit and period (one row per code, typed rows,
// rows of another table), run when a unit is added, when the sheet becomes
// current or on the command.
//
// Stored form: each plan is a name=value text (CR LF, "="; the base keys
// type, when, whenbbh, rptchangedataexists first, then the type's own);
// a report keeps its plans under "initdata", joined by "/" with CR LF as
// "#15" (taskmodel's ParseInitData / InitDataText). A value holding "/" or
// "'" is written quoted as well, so that the join cannot cut it: readers
// unquote it as any other quoted value.
//
// Life cycle: the registry of plan types is filled once at start-up
// (InstallInitPlans); a report's plans are read from its text when they run
// or are edited, and written back only when an editor confirms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
}

namespace analysis {

// Occasions (bits of the when-set).
enum TInitPlanWhen : std::uint8_t { wNewUser = 0, wrptChange = 1, WManual = 2 };
// Which units a plan serves.
enum TInitPlanUnits : std::uint8_t { whenBasic = 0, whenHuizong = 1, whenAll = 2 };

// One run of a plan: the report, its calculation and the unit.
struct TInitPlanRun {
  calc::TTaskCalc &Calc;
  taskmodel::TReport &Report;
  std::string Period;
  std::string UnitId;
  std::string UnitName;
  std::string UnitType;
  // After each row written, the table standing on it.
  std::function<void()> RowAdded;
};

class TinitplaDataPlan {
public:
  virtual ~TinitplaDataPlan() = default;

  virtual std::string TypeName() const = 0;
  virtual std::string ClassName() const = 0;
  virtual std::string Caption() const { return std::string(); }
  virtual std::string Hint() const { return std::string(); }
  virtual std::string Description() const { return std::string(); }
  // The base keys, then the type's (WriteOwnKeys).
  std::string SaveToText() const;
  // Raises ClassName() + "can not load type!" when the stored type is not
  // exactly TypeName(), ClassName() + " has no whentype!" for an empty
  // when-set.
  void LoadFromText(std::string_view text);
  // The number of rows added or updated; 0 for a unit type it does not
  // serve.
  virtual int FillRows(TInitPlanRun &run) = 0;

  bool AppliesToUnitType(std::string_view unitType) const;
  bool RunsOn(TInitPlanWhen occasion) const { return (When >> occasion) & 1; }
  // The run's RowAdded, the table put back on the row afterwards.
  void NotifyRowAdded(TInitPlanRun &run) const;

  std::uint8_t When = 0;
  std::uint8_t WhenBbh = whenAll;
  bool RptChangeDataExists = false;

protected:
  virtual void WriteOwnKeys(std::string &text) const { (void)text; }
  virtual void ReadOwnKeys(std::string_view text) { (void)text; }
};

using TInitPlanMaker = std::function<std::unique_ptr<TinitplaDataPlan>()>;

// The plan types by type word (ASCII case ignored), in registration order.
class TinitplaDataPlanClasses {
public:
  // Raises the class name + " already exists!" for a type word taken.
  void Register(TInitPlanMaker maker);
  // nullptr when unknown.
  const TInitPlanMaker *FindByType(std::string_view type) const;
  std::size_t Count() const { return makers_.size(); }
  std::unique_ptr<TinitplaDataPlan> MakeAt(std::size_t index) const {
    return makers_.at(index).second();
  }

private:
  std::vector<std::pair<std::string, TInitPlanMaker>> makers_;
};

TinitplaDataPlanClasses &InitPlanClasses();
// Registers the plan types built here; once per program (a second call does
// nothing).
void InstallInitPlans();

// The plans of one report in running order.
class TinitplaDataPlans {
public:
  std::size_t Count() const { return plans_.size(); }
  TinitplaDataPlan &PlanAt(std::size_t index) const { return *plans_.at(index); }
  TinitplaDataPlan &Add(std::unique_ptr<TinitplaDataPlan> plan);
  // nullptr (nothing added) when the type is not registered; raises what
  // loading raises.
  TinitplaDataPlan *AddFromText(std::string_view text);
  void Delete(std::size_t index);
  void Clear() { plans_.clear(); }
  // Copies of the other's plans, in order.
  void Assign(const TinitplaDataPlans &other);
  // The plans of a report's "initdata"; types not registered are left out.
  void LoadFromInitData(std::string_view initData);
  std::string InitDataText() const;
  // The plans whose when-set holds the occasion, in order.
  std::vector<TinitplaDataPlan *> PlansOf(TInitPlanWhen occasion) const;

private:
  std::vector<std::unique_ptr<TinitplaDataPlan>> plans_;
};

// A copy through the stored text; raises "can not assign to " + the class
// name when the types differ.
void AssignInitPlan(TinitplaDataPlan &target, const TinitplaDataPlan &source);
// "新增报表户时,切换到本表时,手工添加" for the occasions of the set.
std::string InitPlanWhenText(const TinitplaDataPlan &plan);

// The name=value form of plan texts: a value holding CR LF, "=", "/" or
// "'", or beginning with a double quote, is quoted.
void AddPlanValue(std::string &text, std::string_view name, std::string_view value);
std::string PlanValue(std::string_view text, std::string_view name);

// The URL plans are kept and listed; they add no rows.
class TinitplaDataPlan_URL : public TinitplaDataPlan {
public:
  std::string TypeName() const override { return "URL"; }
  std::string ClassName() const override { return "TinitplaDataPlan_URL"; }
  std::string Caption() const override { return "从指定URL的数据源中取数"; }
  std::string Hint() const override { return "从指定的URL中的数据源中取数"; }
  std::string Description() const override { return "从数据源" + Datasource + "中取数"; }
  int FillRows(TInitPlanRun &) override { return 0; }

  std::string Datasource, Options, Mapping;
  bool IsBiSource = false;

protected:
  void WriteOwnKeys(std::string &text) const override;
  void ReadOwnKeys(std::string_view text) override;
};

class TinitBasicDataPlan_URL : public TinitplaDataPlan_URL {
public:
  std::string TypeName() const override { return "basicurl"; }
  std::string ClassName() const override { return "TinitBasicDataPlan_URL"; }
  std::string Caption() const override { return "基本表初始化数据"; }
  std::string Hint() const override { return "基本表从url初始化数据"; }
  std::string Description() const override { return "基本表从url初始化数据"; }

  std::string Rect;

protected:
  void WriteOwnKeys(std::string &text) const override;
  void ReadOwnKeys(std::string_view text) override;
};

} // namespace analysis
