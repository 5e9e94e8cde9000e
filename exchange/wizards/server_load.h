// The collection-server way of the load-data wizard without its window:
// the address, the login, the unit to act as, the periods and the
// subordinate units to fetch; then one package per period is downloaded and
// loaded through the wizard's load host. The login password is kept in the
// secret store only while "记住密码" is ticked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace common {
class TStringMap;
}
namespace lib {
class IProgress;
}
namespace exchange::net {
class TRpServer;
}

namespace exchange::wizards {

class TLoadDataCore;

struct TServerLoadValues {
  std::string Url;
  bool Ssl = false;
  std::string UserId, Password;
  bool SavePassword = false;
  bool DownDefault = true, DownSelf = false, DownChildren = false, DownTime = false;
  double TimeDate = 0, TimeTime = 0;
  bool DownCustom = false;
  std::string SelectedBbh; // the memo's text
  std::string Filter;      // the unit filter
};

struct TServerUnit {
  std::string Code, Name, TypeText, Parent;
};

struct TServerPeriod {
  std::string Caption, Code;
  bool Checked = false;
};

// What the login page leads to.
struct TServerLogin {
  std::vector<TServerUnit> Units;     // a user login: the units it acts for
  std::vector<TServerPeriod> Periods; // a unit login, or a single unit
  bool SkipUnits = false;             // fewer than two units: straight on
};

class TServerLoadCore {
public:
  explicit TServerLoadCore(TLoadDataCore &core);
  ~TServerLoadCore();

  net::TRpServer &Server();
  // The pages' values from the settings (address from the option file when
  // the settings hold none) and the address history.
  TServerLoadValues Prepare();
  std::vector<std::string> History() const;

  // "ServerURL" Next: finds the task on the server.
  void UrlNext(const std::string &url, bool ssl);
  // "Login" Next.
  TServerLogin LoginNext(const std::string &userId, const std::string &password, bool save);
  // "selectbbh" Next with the chosen unit (none: an empty code).
  std::vector<TServerPeriod> UnitNext(const std::vector<TServerUnit> &units, int selected);
  // "selectbbq" Next: true when the "bbh" page comes next (a summary unit).
  bool PeriodsNext(const std::vector<TServerPeriod> &periods);
  // "bbh" Next's checks; the values are written after the run.
  void CheckUnitChoice(const TServerLoadValues &values);
  void StoreUnitChoice(const TServerLoadValues &values);

  // The request fields for the acting unit.
  void MakeFields(const TServerLoadValues &values, const std::string &packageFile,
                  common::TStringMap &fields) const;
  // Downloads and loads the checked periods.
  void Run(const std::vector<TServerPeriod> &periods, const TServerLoadValues &values,
           lib::IProgress *progress, lib::IProgress *second);

  const std::string &TaskId() const { return taskId_; }
  const std::string &ActingUnit() const { return unitCode_; }
  const std::string &ActingType() const { return unitType_; }
  // Whether a filter text compiles as a formula of the unit report; none
  // set takes every text.
  std::function<bool(const std::string &)> FilterCompiles;
  // Polls of the download (tests shorten them).
  int PollMs = 500;
  std::string Password; // as typed on the login page

private:
  std::vector<TServerPeriod> Periods(const std::string &code, const std::string &type);

  TLoadDataCore &core_;
  std::unique_ptr<net::TRpServer> server_;
  std::string taskId_, unitCode_, unitType_;
};

// "基层户" for any type but "9", "汇总户" for "9".
std::string UnitTypeText(const std::string &type);

} // namespace exchange::wizards
