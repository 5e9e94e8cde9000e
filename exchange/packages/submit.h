// Packing a submission: which units of the current period go, whether the
// task allows it, and which file is written (a version 1.0 package, the
// tax text form, or a version 3.0 package for ".WDT" names).
//
// TDefaultCustomSubmit is the packer; TSombrinSubmit adds the ".WDT"
// packages; TSubmitHost is what callers hold: it forwards to a
// TSombrinSubmit, turns its failures into plain ones, removes a file that
// failed half-way and writes a version 3.0 package itself when the packer
// declines. Questions go through `Ask`; without it a question counts as
// closed, which is the harmless answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exchange/packages/package30.h"

namespace exchange::packages {

enum TUploadOption : int {
  upCustom = 0,
  upLocalNode = 1,
  upLocalAndDirectSubNode = 2,
  upAll = 3,
  upSelected = 4,
};

// The ways a package travels.
enum TSubmitWay : int { swDisk = 0, swFtp = 1, swMail = 2, swServer = 3 };

// Answers of a question: the button pressed (1 = the first), 0 when the box
// was closed; `dontAskAgain` set when its check box was ticked.
using TAskEvent = std::function<int(const std::string &question,
                                    const std::vector<std::string> &buttons, bool &dontAskAgain)>;

class ICustomSubmit {
public:
  virtual ~ICustomSubmit() = default;
  virtual void SetTask(ITask *task) = 0;
  virtual void QueryScope(int &option, bool &fixed) = 0;
  virtual void PrepareUnits(const std::vector<int> &records) = 0;
  virtual void SetUploadOption(int option) = 0;
  virtual void GetPackageFileName(std::string &fileName, bool &fixed) = 0;
  // 0 the text form, 1 a binary package.
  virtual void QueryFormat(int &format, bool &fixed) = 0;
  virtual void QueryWay(int way, bool &fixed) = 0;
  virtual bool WayAllowed(int way) = 0;
  virtual bool AcceptUnit(TPackageUnit &unit) = 0;
  // False: nothing written, the file is the caller's to write.
  virtual bool MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                           const std::string &fileName) = 0;
  virtual void SetOption(const std::string &text) = 0;
  virtual void SetCallback(TRpMakeDataPackage::TCellValueEvent event) = 0;
};

class TDefaultCustomSubmit : public ICustomSubmit {
public:
  TAskEvent Ask;
  // The main menu's path to the command that makes the periods' units
  // agree ("aUserVariation", levels joined by "｜"); empty or absent: the
  // question names none.
  std::function<std::string()> MenuPath;
  // Head values of a package made for another unit than the own one.
  std::vector<std::pair<std::string, std::string>> HeadValues;

  void SetTask(ITask *task) override;
  void QueryScope(int &option, bool &fixed) override;
  void PrepareUnits(const std::vector<int> &records) override;
  void SetUploadOption(int option) override { option_ = option; }
  void GetPackageFileName(std::string &fileName, bool &fixed) override;
  void QueryFormat(int &format, bool &fixed) override;
  void QueryWay(int way, bool &fixed) override;
  bool WayAllowed(int way) override;
  bool AcceptUnit(TPackageUnit &unit) override;
  bool MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                   const std::string &fileName) override;
  void SetOption(const std::string &text) override { options_ = text; }
  void SetCallback(TRpMakeDataPackage::TCellValueEvent event) override {
    onCellValue_ = std::move(event);
  }

  const std::vector<int> &ChosenUnits() const { return chosen_; }
  bool TextForm() const { return textForm_; }

protected:
  // Whether a unit is packed (the error-unit rule included).
  bool CheckUnit(const TPackageUnit &unit, const std::string &checkFlags);
  // What the written copy of a packed unit says.
  void AdjustUnit(TPackageUnit &unit);

  ITask *task_ = nullptr;
  int option_ = upCustom;
  lib::IProgress *progress_ = nullptr;
  std::string options_;
  TRpMakeDataPackage::TCellValueEvent onCellValue_;
  std::string ownCode_;

private:
  bool CheckUnitAudit(const TPackageUnit &unit, const std::string &checkFlags);
  bool UnitsMatchPrevious();
  void AskAboutPrevious();

  int errorMode_ = 0;
  bool sdms_ = false;
  bool statistics_ = false;
  bool deleteSummaries_ = false;
  bool ownSummary_ = false;
  std::string letters_;
  std::uint32_t kindCode_ = 0;
  std::string bbq_;
  std::vector<int> chosen_;
  bool textForm_ = false;
  int setTaskCalls_ = 0;
  bool packFailing_ = true;
  bool askFailing_ = false;
  bool askPrevious_ = true;
};

class TSombrinSubmit : public TDefaultCustomSubmit {
public:
  bool MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                   const std::string &fileName) override;
};

class TSubmitHost : public ICustomSubmit {
public:
  TSubmitHost();
  ~TSubmitHost() override;

  // The way chosen in the wizard (TSubmitWay).
  int Way = swDisk;
  // Questions of the packer.
  void SetAsk(TAskEvent ask);
  void SetMenuPath(std::function<std::string()> path);

  void SetTask(ITask *task) override;
  void QueryScope(int &option, bool &fixed) override;
  void PrepareUnits(const std::vector<int> &records) override;
  void SetUploadOption(int option) override;
  // Starts from "<title><period>(<own unit code>).PAT".
  void GetPackageFileName(std::string &fileName, bool &fixed) override;
  void GetPackageFileNameExt(std::string &fileName, bool &fixed, const std::string &extension);
  void QueryFormat(int &format, bool &fixed) override;
  void QueryWay(int way, bool &fixed) override;
  bool WayAllowed(int way) override;
  bool AcceptUnit(TPackageUnit &unit) override;
  bool MakePackage(const std::vector<int> &records, lib::IProgress *progress,
                   const std::string &fileName) override;
  void SetOption(const std::string &text) override;
  void SetCallback(TRpMakeDataPackage::TCellValueEvent event) override;

private:
  template <class F> auto Guard(F f) -> decltype(f());

  std::unique_ptr<TSombrinSubmit> impl_;
  ITask *task_ = nullptr;
  int option_ = upCustom;
  TRpMakeDataPackage::TCellValueEvent onCellValue_;
};

} // namespace exchange::packages
